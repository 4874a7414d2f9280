# Fails unless README holds EXAMPLE's text whole, as a fenced C block.
# Usage: cmake -DREADME=... -DEXAMPLE=... -P in_readme.cmake
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
string(FIND "${readme}" "```c\n${example}```\n" position)
if(position EQUAL -1)
  message(FATAL_ERROR "${README} does not show ${EXAMPLE} as it is")
endif()
