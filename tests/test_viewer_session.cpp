// The viewer session the window and the page share, driven as they drive it but without either: a
// steady clock the test moves, the run's frames presented at their pace while it plays, its credits'
// text screen once the scenes are over, and every seek made by the seek engine. Each case asserts the
// time and the part the timeline shows, the frame on the screen and the link; and every link, opened
// through the engine, gives the frame that was on the screen when it was copied.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "backends/viewer/viewer_keys.h"
#include "backends/viewer/viewer_session.h"
#include "machine/moment.h"
#include "machine/tick_grid.h"
#include "run/seek_engine.h"
#include "support/core_fixture.h"

namespace {

constexpr uint64_t ns_per_ms = 1'000'000;
constexpr int64_t credits_screen = -1;  // the frame shown: the text screen, not a present's frame

RunTiming timing_of(uint16_t seed, int64_t escape_at, uint32_t fps) {
    RunTiming timing;
    timing.seed = seed;
    timing.has_seed = true;
    timing.escape_at = escape_at;
    timing.fps = fps;
    return timing;
}

// The backend's side of the session, played as the window and the page play it.
struct Viewer {
    RunTiming timing;
    SeekEngine engine;
    ViewerSession session;
    uint64_t now_ns = 5'000'000'000;  // anywhere on the steady clock
    int64_t shown = credits_screen;
    bool over = false;  // the scenes are: the credits show

    Viewer(uint16_t seed, int64_t escape_at, uint32_t fps)
        : timing(timing_of(seed, escape_at, fps)),
          engine(fps, seeded_time_of_day(timing), seek_snapshot_every(fps), escape_at),
          session(timing, fps, seed, 100) {
        session.outlined(engine.outline());
        session.mode_switched(false, now_ns);
    }
    void present() {
        shown = static_cast<int64_t>(session.presents());
        session.frame_presented();
        if (session.presents() >= engine.outline().presents) credits();
    }
    void credits() {
        over = true;
        shown = credits_screen;
        session.mode_switched(true, now_ns);
    }
    // The clock moves on; while the run plays its frames come at the session's pace.
    void wait(uint64_t ms) {
        const uint64_t until_ns = now_ns + ms * ns_per_ms;
        FramePacer& pacer = session.clock.pacer;
        while (!session.paused() && !over) {
            const uint64_t due_ns = pacer.started ? pacer.next_due_ns() : now_ns;
            if (due_ns > until_ns) break;
            now_ns = std::max(now_ns, due_ns);
            pacer.due_ns(now_ns);
            present();
        }
        now_ns = until_ns;
    }
    // The core's next call to the backend takes the seek: the core goes to the moment, whose frame is
    // drawn at once, and presented at once if the run plays.
    void settle() {
        if (!session.seek_pending()) return;
        const Moment moment = session.take_seek();
        const SoughtMoment at = engine.seek(moment);
        session.sought(moment, at.presents);
        session.clock.pacer.started = false;
        over = false;
        if (at.presents >= engine.outline().presents) return credits();
        session.mode_switched(false, now_ns);
        shown = static_cast<int64_t>(at.presents);
        if (!session.paused()) {
            session.clock.pacer.due_ns(now_ns);
            present();
        }
    }
    void act(const std::string& action) {
        const bool settles = action.back() != '*';
        const std::string name = settles ? action : action.substr(0, action.size() - 1);
        const std::size_t colon = name.find(':');
        const std::string verb = name.substr(0, colon);
        const int64_t value = colon == std::string::npos ? 0 : std::stoll(name.substr(colon + 1));
        if (verb == "wait") return wait(static_cast<uint64_t>(value));
        if (verb == "space") session.toggle_pause(now_ns);
        if (verb == "left") session.ask_seek_by(-static_cast<int64_t>(seek_step_ms), now_ns);
        if (verb == "right") session.ask_seek_by(static_cast<int64_t>(seek_step_ms), now_ns);
        if (verb == "home") session.ask_seek_to(0, now_ns);
        if (verb == "esc") {
            // A tap, read at the core's next look.
            KeyboardPort port;
            port.escape_at = timing.escape_at;
            port.key_down(scan_code_escape);
            port.key_up(scan_code_escape);
            session.read_port(port);
        }
        if (verb == "click") session.ask_seek_to(value, now_ns);
        // As the window and the page step: paused first.
        if (verb == "step") {
            if (!session.paused()) session.toggle_pause(now_ns);
            session.ask_step(value, now_ns);
        }
        if (settles) settle();
    }
};

std::map<std::string, std::string> terms_of(const std::string& query) {
    std::map<std::string, std::string> terms;
    std::stringstream in(query);
    std::string term;
    while (std::getline(in, term, '&')) {
        const std::size_t equals = term.find('=');
        terms[term.substr(0, equals)] = term.substr(equals + 1);
    }
    return terms;
}

// The link opened again: a run of its seed, frame rate and Esc frame, gone to its moment.
int64_t frame_the_link_opens(const std::string& link) {
    std::map<std::string, std::string> terms = terms_of(link);
    const auto seed = static_cast<uint16_t>(std::stoul(terms.at("seed")));
    const uint32_t fps = terms.count("fps") ? static_cast<uint32_t>(std::stoul(terms["fps"])) : RunTiming{}.fps;
    const int64_t escape_at = terms.count("escape-at") ? std::stoll(terms["escape-at"]) : -1;
    uint64_t ns = 0;
    EXPECT_TRUE(parse_seconds_ns(terms.at("t"), ns)) << link;
    const RunTiming timing = timing_of(seed, escape_at, fps);
    SeekEngine engine(fps, seeded_time_of_day(timing), seek_snapshot_every(fps), escape_at);
    const SoughtMoment at = engine.seek(moment_at(ns, 1'000'000'000, fps));
    return at.presents >= engine.outline().presents ? credits_screen : static_cast<int64_t>(at.presents);
}

struct Case {
    const char* name;
    uint16_t seed;
    int64_t escape_at;
    const char* actions;
    const char* time_shown;  // the timeline's first line, up to the part
    const char* part;
    int64_t frame;
    const char* link;
};

// Seed 1 without Esc: the intro to 4.5 s, the main scene to 37.93 s, then the credits, the end at
// 61.91 s. Seed 44999 with Esc from frame 300, in the intro's fire, which does not look: the main
// scene sees it at once and ends its first sweep at 7.07 s, and the credits end at once, at 8.07 s.
const Case cases[] = {
    {"playing in the intro", 1, -1, "wait:2000", "0:02.0", "intro", 140, "seed=1&t=2"},
    {"playing in the main scene", 1, -1, "wait:10000", "0:10.0", "main scene", 700, "seed=1&t=10"},
    {"playing into the credits", 1, -1, "wait:40000", "0:40.0", "credits", credits_screen, "seed=1&t=40.013"},
    {"a frame between two milliseconds", 1, -1, "wait:1010", "0:01.0", "intro", 70, "seed=1&t=1"},
    {"a frame at a millisecond and a fraction", 1, -1, "wait:1020", "0:01.0", "intro", 71, "seed=1&t=1.014"},
    // Home, Space, then Right three times: each seek shows its moment, paused and playing.
    {"paused, Home", 1, -1, "wait:1000 home space", "0:00.0", "intro", 0, "seed=1&t=0"},
    {"paused, Home and Right", 1, -1, "wait:1000 home space right", "0:05.0", "main scene", 350, "seed=1&t=5"},
    {"paused, Home and Right twice", 1, -1, "wait:1000 home space right right", "0:10.0", "main scene", 700,
     "seed=1&t=10"},
    {"paused, Home and Right three times", 1, -1, "wait:1000 home space right right right", "0:15.0", "main scene",
     1050, "seed=1&t=15"},
    {"playing, Home and Right three times", 1, -1, "wait:1000 home right right right", "0:15.0", "main scene", 1050,
     "seed=1&t=15"},
    {"playing on after the seeks", 1, -1, "wait:1000 home right right right wait:1000", "0:16.0", "main scene", 1120,
     "seed=1&t=16"},
    {"paused, Right and a while", 1, -1, "wait:300 space right wait:3000", "0:05.3", "main scene", 371, "seed=1&t=5.3"},
    {"Left from the main scene", 1, -1, "wait:12000 left", "0:07.0", "main scene", 490, "seed=1&t=7"},
    // A seek back past the start stays at the start; one past the end stops before it.
    {"Left past the start", 1, -1, "wait:2000 left", "0:00.0", "intro", 0, "seed=1&t=0"},
    {"Left past the start, paused", 1, -1, "wait:2000 space left left", "0:00.0", "intro", 0, "seed=1&t=0"},
    {"a click past the end", 1, -1, "click:999999", "1:01.9", "release", credits_screen, "seed=1&t=61.911"},
    {"Right past the end", 1, -1, "click:60000 right", "1:01.9", "release", credits_screen, "seed=1&t=61.911"},
    {"a click in the credits", 1, -1, "click:45000 wait:1000", "0:46.0", "credits", credits_screen, "seed=1&t=46"},
    {"a click into the intro", 1, -1, "wait:20000 click:2500", "0:02.5", "intro", 175, "seed=1&t=2.5"},
    // A seek asked while one waits goes on from its moment.
    {"Right twice before the core's next call", 1, -1, "wait:1000 right* right", "0:11.0", "main scene", 770,
     "seed=1&t=11"},
    {"a click, then Left before the core's next call", 1, -1, "click:30000* left", "0:25.0", "main scene", 1750,
     "seed=1&t=25"},
    {"Home while a seek waits", 1, -1, "click:30000* home", "0:00.0", "intro", 0, "seed=1&t=0"},
    {"the moment asked for, until the core takes it", 1, -1, "wait:1000 click:30000*", "0:30.0", "main scene", 70,
     "seed=1&t=30"},
    // A pause holds the position in each phase, and it goes on from there.
    {"a pause in the intro", 1, -1, "wait:2000 space wait:5000", "0:02.0", "intro", 140, "seed=1&t=2"},
    {"a pause in the intro, ended", 1, -1, "wait:2000 space wait:5000 space wait:1000", "0:03.0", "intro", 210,
     "seed=1&t=3"},
    {"a pause in the main scene, ended", 1, -1, "wait:10000 space wait:3000 space wait:1000", "0:11.0", "main scene",
     770, "seed=1&t=11"},
    {"a pause in the credits", 1, -1, "wait:40000 space wait:5000", "0:40.0", "credits", credits_screen,
     "seed=1&t=40.013"},
    {"a pause in the credits, ended", 1, -1, "wait:40000 space wait:5000 space wait:1000", "0:41.0", "credits",
     credits_screen, "seed=1&t=41.013"},
    {"paused in the credits, a seek", 1, -1, "wait:40000 space left wait:2000", "0:35.0", "main scene", 2451,
     "seed=1&t=35.013"},
    // An Esc of the viewer's own takes the run off the timeline (the test plays on as the run without
    // it): no link then, until a seek puts it back.
    {"a key's Esc", 1, -1, "wait:1000 esc wait:500", "0:01.5", "after a key's Esc", 105, ""},
    {"a seek after a key's Esc", 1, -1, "wait:1000 esc right", "0:06.0", "main scene", 420, "seed=1&t=6"},
    {"the Esc of --escape-at is the timeline's own", 44999, 300, "wait:5000 esc", "0:05.0", "main scene", 350,
     "seed=44999&escape-at=300&t=5"},
    // After Esc the timeline is the run's with its Esc, and so is the link.
    {"Esc: the intro's fire", 44999, 300, "wait:4000", "0:04.0", "intro", 280, "seed=44999&escape-at=300&t=4"},
    {"Esc: the main scene's one sweep", 44999, 300, "wait:6000", "0:06.0", "main scene", 420,
     "seed=44999&escape-at=300&t=6"},
    {"Esc: the credits", 44999, 300, "wait:7100", "0:07.1", "release", credits_screen,
     "seed=44999&escape-at=300&t=7.113"},
    {"Esc: paused in the credits", 44999, 300, "wait:7100 space wait:3000", "0:07.1", "release", credits_screen,
     "seed=44999&escape-at=300&t=7.113"},
    {"Esc: Home and Right", 44999, 300, "wait:7000 home right", "0:05.0", "main scene", 350,
     "seed=44999&escape-at=300&t=5"},
    {"Esc: Left before the Esc frame", 44999, 300, "wait:6000 left", "0:01.0", "intro", 70,
     "seed=44999&escape-at=300&t=1"},
    {"Esc: a click past the end", 44999, 300, "click:999999", "0:08.0", "release", credits_screen,
     "seed=44999&escape-at=300&t=8.07"},
    {"Esc: a click into the release", 44999, 300, "click:7500", "0:07.5", "release", credits_screen,
     "seed=44999&escape-at=300&t=7.5"},
    // Steps, paused: each to the moment of a present, the frame of that number. Seed 1's main scene
    // begins at present 315, its last present is 2654, and the credits stand after it.
    {"paused, a step on", 1, -1, "wait:2000 space step:1", "0:02.0", "intro", 141, "seed=1&t=2.014"},
    {"paused, a step back", 1, -1, "wait:2000 space step:-1", "0:01.9", "intro", 139, "seed=1&t=1.985"},
    {"paused, ten on", 1, -1, "wait:2000 space step:10", "0:02.1", "intro", 150, "seed=1&t=2.142"},
    {"paused, ten back", 1, -1, "wait:2000 space step:-10", "0:01.8", "intro", 130, "seed=1&t=1.857"},
    {"a step pauses", 1, -1, "wait:2000 step:1", "0:02.0", "intro", 141, "seed=1&t=2.014"},
    {"steps one after another", 1, -1, "wait:2000 space step:1 step:1 step:1", "0:02.0", "intro", 143,
     "seed=1&t=2.042"},
    {"ten back and one on twice", 1, -1, "wait:2000 space step:-10 step:1 step:1", "0:01.8", "intro", 132,
     "seed=1&t=1.885"},
    {"no present before the first", 1, -1, "home space step:-1", "0:00.0", "intro", 0, "seed=1&t=0"},
    {"no present ten before the eighth", 1, -1, "wait:100 space step:-10", "0:00.0", "intro", 0, "seed=1&t=0"},
    {"before any present, a step shows the first", 1, -1, "space step:1", "0:00.0", "intro", 0, "seed=1&t=0"},
    {"from the start, a step", 1, -1, "home space step:1", "0:00.0", "intro", 1, "seed=1&t=0.014"},
    {"the intro's last present", 1, -1, "click:4400 space step:6", "0:04.4", "intro", 314, "seed=1&t=4.485"},
    {"a step into the main scene", 1, -1, "click:4400 space step:6 step:1", "0:04.5", "main scene", 315,
     "seed=1&t=4.5"},
    {"ten back into the intro", 1, -1, "click:4500 space step:-10", "0:04.3", "intro", 305, "seed=1&t=4.357"},
    {"the main scene's last present", 1, -1, "click:37900 space step:1", "0:37.9", "main scene", 2654,
     "seed=1&t=37.914"},
    {"a step into the credits", 1, -1, "click:37900 space step:2", "0:37.9", "credits", credits_screen,
     "seed=1&t=37.928"},
    {"ten on stop at the credits", 1, -1, "click:37900 space step:10", "0:37.9", "credits", credits_screen,
     "seed=1&t=37.928"},
    {"no present after the last", 1, -1, "click:37900 space step:2 step:1", "0:37.9", "credits", credits_screen,
     "seed=1&t=37.928"},
    {"a step back from the credits", 1, -1, "wait:40000 space step:-1", "0:37.9", "main scene", 2654,
     "seed=1&t=37.914"},
    {"ten back from the credits", 1, -1, "wait:40000 space step:-10", "0:37.7", "main scene", 2645, "seed=1&t=37.785"},
    {"a step back from the end", 1, -1, "click:999999 space step:-1", "0:37.9", "main scene", 2654, "seed=1&t=37.914"},
    {"a step on at the end", 1, -1, "click:999999 space step:1", "1:01.9", "release", credits_screen,
     "seed=1&t=61.911"},
    {"paused, Right, then a step", 1, -1, "wait:1000 space right step:1", "0:06.0", "main scene", 421,
     "seed=1&t=6.014"},
    {"playing, Right, then a step back", 1, -1, "wait:1000 right step:-1", "0:05.9", "main scene", 419,
     "seed=1&t=5.985"},
    {"a step while a seek waits goes on from its moment", 1, -1, "wait:1000 space right* step:1", "0:06.0",
     "main scene", 421, "seed=1&t=6.014"},
    {"a step while a step waits", 1, -1, "wait:2000 space step:1* step:1", "0:02.0", "intro", 142, "seed=1&t=2.028"},
    {"resumed, the run goes on from the frame shown", 1, -1, "wait:2000 step:1 space wait:1000", "0:03.0", "intro", 211,
     "seed=1&t=3.014"},
    {"a step after a key's Esc is on the timeline again", 1, -1, "wait:1000 esc wait:500 space step:1", "0:01.5",
     "intro", 106, "seed=1&t=1.514"},
};

std::string part_shown(const std::vector<std::string>& timeline) {
    return timeline.empty() ? "" : timeline[0].substr(timeline[0].find("   ") + 3);
}

}  // namespace

struct ViewerSessionRun : CoreTest, ::testing::WithParamInterface<Case> {};

TEST_P(ViewerSessionRun, ShowsWhereTheRunStandsAndLinksToIt) {
    const Case& c = GetParam();
    Viewer viewer(c.seed, c.escape_at, 70);
    std::stringstream actions(c.actions);
    for (std::string action; actions >> action;) viewer.act(action);
    const std::vector<std::string> timeline = viewer.session.timeline_lines(viewer.now_ns);
    ASSERT_EQ(timeline.size(), 3u);
    EXPECT_EQ(timeline[0].substr(0, 6), c.time_shown) << timeline[0];
    EXPECT_EQ(part_shown(timeline), c.part) << timeline[0];
    // The marker is where the time is on the bar.
    const uint64_t end_ms = viewer.session.timeline().end_ms;
    const uint64_t at_ms = viewer.session.position_ms(viewer.now_ns);
    const uint64_t columns = timeline[1].size();
    const uint64_t marker = timeline[1].find('\xDB');
    EXPECT_LE(end_ms * marker / columns, at_ms) << timeline[1];
    if (marker + 1 < columns) {
        EXPECT_LT(at_ms, end_ms * (marker + 1) / columns) << timeline[1];
    }
    EXPECT_EQ(viewer.shown, c.frame);
    const std::string link = viewer.session.link(viewer.now_ns);
    EXPECT_EQ(link, c.link);
    // Not before the core has taken a seek: the link is to the moment asked for, not yet on show.
    if (!viewer.session.seek_pending() && !link.empty()) {
        EXPECT_EQ(frame_the_link_opens(link), viewer.shown) << link;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerSessionRun, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The overlay's marks: "paused" while paused, the volume's label for a while after a change, the
// timeline for a while after a seek; each goes when its time is up, and says when that is.
TEST(ViewerSession, MarksComeAndGo) {
    ViewerSession session(timing_of(1, -1, 70), 70, 1, 100);
    RunOutline outline;
    outline.fps = 70;
    const uint64_t units_per_second = pit_input_hz * outline.fps;
    outline.main_scene_time = 5 * units_per_second;
    outline.credits_time = 8 * units_per_second;
    outline.release_time = 9 * units_per_second;
    outline.end_sample = 10 * opl2_sample_rate_hz;
    session.outlined(outline);
    const uint64_t t0 = 1'000'000'000;
    EXPECT_TRUE(session.mark_lines(t0, true).empty());
    session.toggle_pause(t0);
    EXPECT_EQ(session.mark_lines(t0, true), std::vector<std::string>{"paused"});
    session.toggle_pause(t0);
    session.volume.softer();
    session.volume_changed(t0);
    EXPECT_EQ(session.mark_lines(t0, false), std::vector<std::string>{"volume 90% (no sound)"});
    EXPECT_EQ(session.next_mark_change_ns(UINT64_MAX), t0 + volume_mark_ns);
    EXPECT_FALSE(session.expire_marks(t0 + volume_mark_ns - 1));
    EXPECT_TRUE(session.expire_marks(t0 + volume_mark_ns));
    EXPECT_TRUE(session.mark_lines(t0 + volume_mark_ns, true).empty());
    EXPECT_TRUE(session.ask_seek_to(3000, t0));
    EXPECT_EQ(session.mark_lines(t0, true).size(), 3u);
    EXPECT_EQ(session.mark_lines(t0, true)[0], "0:03.0 / 0:10.0   intro");
    EXPECT_TRUE(session.expire_marks(t0 + seek_mark_ns));
    EXPECT_EQ(session.next_mark_change_ns(42), 42u);
}

// Unpaced there are no moments to go to; a screenshot waits for a whole frame unless the screen
// stands still.
TEST(ViewerSession, NoSeeksUnpacedAndScreenshotsWhenTheScreenIsWhole) {
    ViewerSession unpaced(timing_of(1, -1, 0), 0, 1, 100);
    EXPECT_FALSE(unpaced.seekable());
    EXPECT_FALSE(unpaced.ask_seek_to(1000, 0));
    EXPECT_FALSE(unpaced.seek_pending());
    EXPECT_NO_THROW(unpaced.seek_if_asked());

    ViewerSession session(timing_of(1, -1, 70), 70, 1, 100);
    EXPECT_FALSE(session.ask_screenshot(false));
    EXPECT_TRUE(session.screenshot_due());
    EXPECT_EQ(session.screenshot_taken(), 1);
    EXPECT_FALSE(session.screenshot_due());
    EXPECT_TRUE(session.ask_screenshot(true));
    session.toggle_pause(0);
    EXPECT_TRUE(session.ask_screenshot(false));
    EXPECT_TRUE(session.ask_seek_to(1000, 0));
    EXPECT_THROW(session.seek_if_asked(), SeekAsked);

    // Paused at a moment whose frame is not out yet (20 s at 70 fps is present 1400, and 1400 made
    // leaves 1399 on the screen), the shot waits for the frame; one made already is taken at once.
    static_cast<void>(session.screenshot_taken());
    const Moment at_20 = session.moment_of_ns(20'000'000'000);
    ASSERT_EQ(at_20.present, 1400u);
    session.sought(at_20, 1400);
    EXPECT_FALSE(session.ask_screenshot(false));
    EXPECT_TRUE(session.ask_screenshot(true));  // the text screen stands still all the same
    session.frame_presented();
    EXPECT_TRUE(session.ask_screenshot(false));
    session.sought(at_20, 1401);
    EXPECT_TRUE(session.ask_screenshot(false));
    session.sought(at_20, 1400);
    session.mode_switched(true, 0);
    EXPECT_TRUE(session.ask_screenshot(false));
}

// The link's terms, for the page and for the command line alike: the defaults left out, the time
// as exactly as it was given.
TEST(MomentLink, TermsOfTheMoment) {
    struct Row {
        MomentTerms terms;
        const char* query;
        const char* options;
    };
    const Row rows[] = {
        {{1, 70, -1, 0}, "seed=1&t=0", "--seed 1 --start-at 0"},
        {{44999, 70, 300, 7'071'000'000},
         "seed=44999&escape-at=300&t=7.071",
         "--seed 44999 --escape-at 300 --start-at 7.071"},
        {{0, 35, 0, 20'000'000'000}, "seed=0&fps=35&escape-at=0&t=20", "--seed 0 --fps 35 --escape-at 0 --start-at 20"},
        {{65535, 0, -1, 1}, "seed=65535&fps=0&t=0.000000001", "--seed 65535 --fps 0 --start-at 0.000000001"},
        {{7, 10000, -1, 1'500'000'000}, "seed=7&fps=10000&t=1.5", "--seed 7 --fps 10000 --start-at 1.5"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(moment_query(r.terms), r.query);
        EXPECT_EQ(moment_options(r.terms), r.options);
        uint64_t ns = 0;
        ASSERT_TRUE(parse_seconds_ns(terms_of(r.query).at("t"), ns)) << r.query;
        EXPECT_EQ(ns, r.terms.at_ns) << r.query;
    }
}

// A step goes to its present's own moment at any frame rate, and the link to it opens that present,
// to the nanosecond where two presents share a millisecond.
TEST(ViewerSession, AStepIsASeekToItsPresent) {
    for (const uint32_t fps : {1u, 7u, 70u, 999u, 1001u, 3000u, 10000u}) {
        ViewerSession session(timing_of(1, -1, fps), fps, 1, 100);
        for (int i = 0; i < 20; ++i) session.frame_presented();
        session.toggle_pause(0);
        for (const int64_t by : {1, -1, 10, -10}) {
            const auto want = static_cast<uint64_t>(19 + by);
            ASSERT_TRUE(session.ask_step(by, 0));
            EXPECT_EQ(session.present_shown(), static_cast<int64_t>(want)) << fps << " fps, " << by;
            uint64_t ns = 0;
            ASSERT_TRUE(parse_seconds_ns(terms_of(session.link(0)).at("t"), ns));
            EXPECT_EQ(moment_at(ns, 1'000'000'000, fps).present, want) << fps << " fps, " << by;
            EXPECT_EQ(session.take_seek().present, want) << fps << " fps, " << by;
        }
    }
    ViewerSession unpaced(timing_of(1, -1, 0), 0, 1, 100);
    EXPECT_FALSE(unpaced.ask_step(1, 0));
    EXPECT_FALSE(unpaced.seek_pending());
}

// Above 1000 frames a second two frames share a millisecond: the link names the frame's own moment.
TEST(MomentLink, AFrameOfAFastRunToTheNanosecond) {
    for (const uint32_t fps : {999u, 1000u, 1001u, 3000u, 10000u}) {
        ViewerSession session(timing_of(1, -1, fps), fps, 1, 100);
        for (uint64_t presents = 1; presents < 50; ++presents) {
            session.frame_presented();
            uint64_t ns = 0;
            ASSERT_TRUE(parse_seconds_ns(terms_of(session.link(0)).at("t"), ns));
            EXPECT_EQ(moment_at(ns, 1'000'000'000, fps).present, presents - 1) << fps << " fps, " << presents;
        }
    }
}
