// The built shared library as a host sees it: loaded by path with dlopen, its
// eight symbols found with dlsym, and the formats of the two strings.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// Each test opens the library afresh in SetUp, looks names up through that handle, and closes it
// in TearDown. RTLD_NOW resolves every function reference at load time, so an unresolved one fails
// in SetUp and the test body does not run.
class ExportedLibrary : public testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(TAVMORPHOP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // Also runs after a failed assertion in SetUp, when the handle is still null.
    if (handle_ != nullptr) dlclose(handle_);
  }
  std::string string_symbol(const char* name) {
    // dlsym gives the address of the pointer variable, hence the second dereference. The
    // placeholder matches neither pattern below, so a missing symbol fails the test instead of
    // crashing it.
    auto* variable = static_cast<const char**>(dlsym(handle_, name));
    if (variable == nullptr || *variable == nullptr) return "<missing>";
    return *variable;
  }
  void* handle_ = nullptr;
};

TEST_F(ExportedLibrary, FindsAllSixFunctions) {
  for (const char* name :
       {"dilate_binary_tbb", "erode_binary_tbb", "dilate_binary_twod_tbb", "erode_binary_twod_tbb",
        "dilate_binary_ones33_tbb", "erode_binary_ones33_tbb"})
    EXPECT_NE(dlsym(handle_, name), nullptr) << name;
}

TEST_F(ExportedLibrary, VersionIsFourNumbersFromTheBuild) {
  const std::string version = string_symbol("libtavmorphop_binary_tbb_version");
  EXPECT_TRUE(std::regex_match(version, std::regex(R"([0-9]+\.[0-9]+\.[0-9]+\.[0-9]+)")))
      << version;
  EXPECT_EQ(version, TAVMORPHOP_EXPECTED_VERSION);
}

TEST_F(ExportedLibrary, BuildDateHasElevenCharacters) {
  const std::string date = string_symbol("libtavmorphop_binary_tbb_build_date");
  // A one-digit day is padded with a space, which keeps the length at 3 + 1 + 2 + 1 + 4 = 11.
  EXPECT_TRUE(std::regex_match(
      date, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ( [1-9]|[12][0-9]|3[01]) "
                       "[0-9]{4}")))
      << '"' << date << '"';
}

}  // namespace
