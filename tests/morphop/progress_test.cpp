// The progress line: its text, that it waits for its delay before drawing,
// and that it erases itself at the end.
#include "progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

TEST(Progress, LineNamesTheStepItsShareAndItsSeconds) {
  const struct {
    const char* step;
    std::uint64_t done, total;
    double seconds;
    const char* line;
  } kCases[] = {
      {"reading in.png", 45, 100, 3.7, "morphop: reading in.png  45%  3 s"},
      {"reading in.png", 0, 7, 0.2, "morphop: reading in.png  0%  0 s"},
      {"reading in.png", 9, 7, 12.0, "morphop: reading in.png  100%  12 s"},  // rows of a page
      {"dilating, step 2 of 5", 0, 0, 61.5, "morphop: dilating, step 2 of 5  61 s"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(morphop::progress_line(c.step, c.done, c.total, c.seconds), c.line);
  }
}

std::string contents(std::FILE* file) {
  std::fflush(file);
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(Progress, DrawsAfterItsDelayAndErasesItself) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    morphop::Progress progress(file, std::chrono::milliseconds(0));
    progress.step("reading in.png", 10);
    progress.advance(5);
    // Waits for the drawing thread, however slow the machine; only the text is checked.
    while (contents(file).find("50%") == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    progress.finish();
  }
  const std::string text = contents(file);
  // Lines drawn before advance() said 0%; each starts at the line's start and erases its rest.
  EXPECT_NE(text.find("\rmorphop: reading in.png  50%  "), std::string::npos) << text;
  EXPECT_EQ(text.find(" s\x1b[K"), text.find(" s")) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\r\x1b[K");
  std::fclose(file);
}

TEST(Progress, WorkShorterThanTheDelayDrawsNothing) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    morphop::Progress progress(file, std::chrono::hours(1));
    progress.step("reading in.png", 10);
    progress.advance(10);
  }
  EXPECT_EQ(contents(file), "");
  std::fclose(file);
}

}  // namespace
