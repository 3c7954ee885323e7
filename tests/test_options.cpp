#include <gtest/gtest.h>

#include <vector>

#include "run/options.h"

namespace {

struct ParseCase {
    std::vector<const char*> args;
    bool ok;
    const char* error_part;  // must appear in the message when not ok
};

bool parse(const std::vector<const char*>& args, Options& options, std::string& error) {
    std::vector<const char*> argv = {"brindlex"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parse_options(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(Options, AcceptsWhatTheUsageSaysAndNamesTheOptionItRejects) {
    const ParseCase cases[] = {
        {{}, true, ""},
        {{"--data", "/tmp", "--seed", "1234", "--record", "out", "--fps", "35", "--escape-at", "0"}, true, ""},
        {{"--fullscreen", "--scale", "2", "--square-pixels", "--no-sound", "--fps", "0"}, true, ""},
        {{"--help"}, true, ""},
        {{"--version"}, true, ""},
        {{"--frobnicate"}, false, "--frobnicate"},
        {{"-x"}, false, "-x"},
        {{"--seed"}, false, "--seed"},
        {{"--seed", "65536"}, false, "--seed"},
        {{"--seed", "-1"}, false, "--seed"},
        {{"--seed", "12ab"}, false, "--seed"},
        {{"--fps", ""}, false, "--fps"},
        {{"--fps", "99999"}, false, "--fps"},
        {{"--escape-at", "-3"}, false, "--escape-at"},
        {{"--scale", "0"}, false, "--scale"},
        {{"--record"}, false, "--record"},
        {{"--record", ""}, false, "--record"},
        {{"--data"}, false, "--data"},
        {{"--record", "out", "--fps", "0"}, false, "--fps"},
    };
    for (const ParseCase& c : cases) {
        Options options;
        std::string error;
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(parse(c.args, options, error), c.ok) << shown << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << shown << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        }
    }
}

TEST(Options, ValuesArriveWhereTheyBelong) {
    Options options;
    std::string error;
    ASSERT_TRUE(parse({"--data", "d", "--seed", "4242", "--record", "r", "--overwrite", "--fps", "35", "--escape-at",
                       "120"},
                      options, error));
    EXPECT_EQ(options.data_dir, "d");
    EXPECT_TRUE(options.has_seed);
    EXPECT_EQ(options.seed, 4242);
    EXPECT_EQ(options.record_dir, "r");
    EXPECT_TRUE(options.overwrite);
    EXPECT_EQ(options.fps, 35u);
    EXPECT_EQ(options.escape_at, 120);

    Options defaults;
    ASSERT_TRUE(parse({}, defaults, error));
    EXPECT_FALSE(defaults.has_seed);
    EXPECT_EQ(defaults.fps, 70u);
    EXPECT_EQ(defaults.escape_at, -1);
    EXPECT_TRUE(defaults.record_dir.empty());
    EXPECT_FALSE(defaults.overwrite);
}

}  // namespace
