// Opening a data file: regular files and links to them are read, anything else is refused at once,
// named for what it is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/data_files.h"
#include "support/not_a_file.h"
#include "support/temp_dir.h"

namespace {

std::string read_all(std::FILE* file) {
    std::string text;
    // c is an int so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
}

TEST(DataFiles, RegularFilesAndLinksToThemAreRead) {
    const TempDir tmp("data-files");
    const std::string file = (tmp / "real.d00").string(), link = (tmp / "link.d00").string();
    std::ofstream(file) << "picture bytes";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    // The link has to give the same bytes as the file it points to, through the same call.
    for (const std::string& path : {file, link}) {
        std::string reason;
        std::FILE* opened = open_data_file(path, reason);
        ASSERT_NE(opened, nullptr) << path << ": " << reason;
        EXPECT_EQ(read_all(opened), "picture bytes") << path;
        std::fclose(opened);
    }
}

TEST(DataFiles, AnythingElseIsRefusedAndNamed) {
    // Opening some things can block, such as a named pipe with no writer, so the guard is set
    // before the first attempt.
    const HangGuard guard(20);
    for (const NotAFile& thing : not_a_file) {
        // A new directory for each kind keeps the shared file name free for the next thing
        // planted.
        const TempDir tmp("data-files");
        const std::string path = (tmp / "brindlex.d01").string();
        ASSERT_TRUE(thing.plant(path)) << thing.kind;
        std::string reason;
        EXPECT_EQ(open_data_file(path, reason), nullptr) << thing.kind;
        EXPECT_EQ(reason, std::string("it is ") + thing.kind + ", not a regular file");
    }
}

TEST(DataFiles, AMissingFileSaysWhy) {
    const TempDir tmp("data-files");
    std::string reason;
    EXPECT_EQ(open_data_file((tmp / "nothing-here").string(), reason), nullptr);
    // The text is the system's own for a missing file, not the "it is ..." form used for things
    // that exist.
    EXPECT_EQ(reason, "No such file or directory");
}

}  // namespace
