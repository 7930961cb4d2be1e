// The window remembered between runs: every way the program is asked to end writes the window's
// size, place and states to the window-state file, the next start gives them back, files that are
// damaged are ignored whole and replaced at the next save, and a crash in the middle of a save
// never leaves a damaged file behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/fixtures.h"
#include "harness/other_x_client.h"
#include "harness/page_life.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/window_state_file.h"
#include "harness/x_desktop.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;

// The packaged window entry's size.
constexpr int kEntryWidth = 1200;
constexpr int kEntryHeight = 780;

std::string describe(const std::optional<WindowView>& view) {
    return view ? to_string(*view) : std::string("(window not readable)");
}

std::string describe(const std::optional<Geometry>& geometry) {
    return geometry ? to_string(*geometry) : std::string("(not readable)");
}

class WindowStateTest : public AppTest {
  protected:
    AppProcess& start_living() {
        server_.serve("/", living_page());
        return start(documents_for(server_.url("/")));
    }

    // The one record of the file the application wrote, read strictly.
    std::optional<StateRecord> saved_record() {
        const auto bytes = read_bytes(window_state_path(home_));
        if (!bytes) {
            ADD_FAILURE() << "no window-state file at " << window_state_path(home_);
            return std::nullopt;
        }
        EXPECT_EQ(bytes->size(), kOneRecordFileSize);
        const auto records = decode_state_file(*bytes);
        if (!records || records->size() != 1) {
            ADD_FAILURE() << "the window-state file (" << bytes->size()
                          << " bytes) is not one well-formed record";
            return std::nullopt;
        }
        return records->front();
    }

    // Ends the application with `signal_number` and expects it to finish as Quit does. A signal
    // can overtake window events still on their way through X, so the application is first made
    // to handle everything the desktop has sent it (a session does not end within a moment of a
    // move either).
    void end_with(AppProcess& app, const WindowId& window, int signal_number) {
        ASSERT_TRUE(handled_events_up_to_now(server_, window))
            << "the page in the window did not see a key";
        ASSERT_EQ(::kill(app.pid(), signal_number), 0);
        const auto exit = app.wait_exit(kSettleTimeout);
        ASSERT_TRUE(exit) << "the application did not end on signal " << signal_number;
        EXPECT_EQ(exit->code, 0) << exit->describe();
    }
};

// ---- Every way out saves, and the next start restores -------------------------------------

struct ExitWay {
    const char* label;
    int signal_number;  // 0: Ctrl+Q in the window
    int x;              // where the frame is moved before, so each run has its own place
    int y;
};

void PrintTo(const ExitWay& c, std::ostream* out) {
    *out << c.label;
}

class ExitWayTest : public WindowStateTest, public ::testing::WithParamInterface<ExitWay> {};

INSTANTIATE_TEST_SUITE_P(Ways, ExitWayTest,
                         ::testing::Values(ExitWay{"ctrl_q", 0, 120, 80},
                                           ExitWay{"sigterm", SIGTERM, 160, 100},
                                           ExitWay{"sigint", SIGINT, 200, 120},
                                           ExitWay{"sighup", SIGHUP, 240, 140}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(ExitWayTest, SavesTheWindowAndTheNextStartRestoresIt) {
    const ExitWay& way = GetParam();
    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(move_frame(*window, way.x, way.y).ok());
    ASSERT_TRUE(wait_for_frame_at(*window, way.x, way.y, kSettleTimeout))
        << "the window manager did not move the window: " << describe(frame_geometry(*window));

    if (way.signal_number == 0) {
        ASSERT_TRUE(activate(*window));
        ASSERT_TRUE(press_keys("ctrl+q").ok());
        const auto exit = app.wait_exit(kSettleTimeout);
        ASSERT_TRUE(exit) << "Ctrl+Q did not end the application";
        EXPECT_EQ(exit->code, 0) << exit->describe();
    } else {
        ASSERT_NO_FATAL_FAILURE(end_with(app, *window, way.signal_number));
    }

    const auto saved = saved_record();
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, (StateRecord{.label = "vorn",
                                   .width = kEntryWidth,
                                   .height = kEntryHeight,
                                   .x = way.x,
                                   .y = way.y,
                                   .prior_x = saved->prior_x,
                                   .prior_y = saved->prior_y}))
        << to_string(*saved);

    AppProcess& again = start_living();
    const auto second = window_of(again);
    ASSERT_TRUE(second);
    EXPECT_TRUE(wait_for_frame_at(*second, way.x, way.y, kSettleTimeout))
        << "restored frame: " << describe(frame_geometry(*second));
    const auto inner = inner_geometry(*second);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->width, kEntryWidth) << to_string(*inner);
    EXPECT_EQ(inner->height, kEntryHeight) << to_string(*inner);
}

TEST_F(WindowStateTest, TheRecordKeepsThePositionBeforeTheLastMove) {
    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(move_frame(*window, 300, 200).ok());
    ASSERT_TRUE(wait_for_frame_at(*window, 300, 200, kSettleTimeout));
    ASSERT_TRUE(move_frame(*window, 500, 260).ok());
    ASSERT_TRUE(wait_for_frame_at(*window, 500, 260, kSettleTimeout));
    ASSERT_NO_FATAL_FAILURE(end_with(app, *window, SIGTERM));

    const auto saved = saved_record();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->x, 500) << to_string(*saved);
    EXPECT_EQ(saved->y, 260) << to_string(*saved);
    EXPECT_EQ(saved->prior_x, 300) << to_string(*saved);
    EXPECT_EQ(saved->prior_y, 200) << to_string(*saved);
}

// ---- Files found at start -------------------------------------------------------------------

// What the window was saved as in the files below: a size and place of its own.
const StateRecord kSaved{.label = "vorn", .width = 700, .height = 500, .x = 150, .y = 100};

StateRecord saved_with(const std::function<void(StateRecord&)>& change) {
    StateRecord record = kSaved;
    change(record);
    return record;
}

struct FileCase {
    const char* label;
    std::function<std::string()> bytes;
    bool restores_size;
    bool restores_position;
    // Records of other windows that every save must carry on.
    std::vector<StateRecord> kept{};
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.label;
}

const StateRecord kOtherWindow{.label = "settings", .width = 320, .height = 240, .x = 7, .y = 9};

const FileCase kFileCases[] = {
    {"one_record", [] { return encode_state_file({kSaved}); }, true, true},
    {"bytes_after_the_last_record",
     [] { return encode_state_file({kSaved}) + std::string("\x02\xff trailing", 11); }, true, true},
    {"later_record_of_the_label_wins",
     [] {
         return encode_state_file(
             {saved_with([](StateRecord& r) { r.width = 640, r.x = 400, r.y = 300; }), kSaved});
     },
     true, true},
    {"record_of_another_window_is_kept",
     [] {
         return encode_state_file({kOtherWindow, kSaved});
     },
     true,
     true,
     {kOtherWindow}},
    // No monitor of the display has a corner of this rectangle: the size alone comes back.
    {"position_on_no_attached_monitor",
     [] { return encode_state_file({saved_with([](StateRecord& r) { r.x = 5000, r.y = 4000; })}); },
     true, false},
    // Damaged files are ignored whole: the window opens as on a first start.
    {"55_bytes", [] { return encode_state_file({kSaved}).substr(0, 55); }, false, false},
    {"boolean_byte_2",
     [] { return encode_state_file({saved_with([](StateRecord& r) { r.visible = 2; })}); }, false,
     false},
    {"label_not_utf8",
     [] {
         return encode_state_file(
             {kSaved, saved_with([](StateRecord& r) { r.label = std::string("vor\xc3", 4); })});
     },
     false, false},
    {"label_length_past_the_end",
     [] {
         std::string bytes = encode_state_file({kSaved});
         bytes[8] = 0x40;  // the label's length: far beyond the 56 bytes there are
         return bytes;
     },
     false, false},
    {"more_records_counted_than_present",
     [] {
         std::string bytes = encode_state_file({kSaved});
         bytes[0] = 2;
         return bytes;
     },
     false, false},
};

class StateFileTest : public WindowStateTest, public ::testing::WithParamInterface<FileCase> {};

// The window comes up with an inner size of `width` x `height` and, when the position is
// restored too, with its frame at the saved place.
void expect_window_geometry(const WindowId& window, int width, int height, bool restores_position) {
    const auto inner = poll_until(kSettleTimeout, [&]() -> std::optional<Geometry> {
        auto inner = inner_geometry(window);
        if (inner && inner->width == width && inner->height == height) return inner;
        return std::nullopt;
    });
    EXPECT_TRUE(inner) << "expected " << width << "x" << height << ", the window is "
                       << describe(inner_geometry(window));
    if (restores_position) {
        EXPECT_TRUE(wait_for_frame_at(window, kSaved.x, kSaved.y, kSettleTimeout))
            << describe(frame_geometry(window));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, StateFileTest, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(StateFileTest, StartUsesAWellFormedFileAndTheNextSaveRewritesIt) {
    const FileCase& file = GetParam();
    write_bytes(window_state_path(home_), file.bytes());

    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto view = wait_for_view(
        *window, [](const auto& v) { return v.on_screen(); }, kSettleTimeout);
    EXPECT_TRUE(view && view->on_screen()) << describe(view);

    const int width = file.restores_size ? static_cast<int>(kSaved.width) : kEntryWidth;
    const int height = file.restores_size ? static_cast<int>(kSaved.height) : kEntryHeight;
    expect_window_geometry(*window, width, height, file.restores_position);
    // The frame where it is, on the display: either restored or placed by the window manager.
    const auto frame = frame_geometry(*window);
    ASSERT_TRUE(frame);
    if (!file.restores_position) {
        EXPECT_FALSE(frame->x == kSaved.x && frame->y == kSaved.y) << to_string(*frame);
        EXPECT_TRUE(frame->x >= 0 && frame->y >= 0 && frame->x < 1920 && frame->y < 1080)
            << "placed off the display: " << to_string(*frame);
    }

    ASSERT_NO_FATAL_FAILURE(end_with(app, *window, SIGTERM));
    const auto bytes = read_bytes(window_state_path(home_));
    ASSERT_TRUE(bytes);
    const auto records = decode_state_file(*bytes);
    ASSERT_TRUE(records) << "the save left a file that does not decode (" << bytes->size()
                         << " bytes)";
    std::vector<StateRecord> others;
    const StateRecord* main = nullptr;
    for (const auto& record : *records) {
        if (record.label == "vorn")
            main = &record;
        else
            others.push_back(record);
    }
    ASSERT_TRUE(main) << "no record for the main window";
    EXPECT_EQ(records->size(), 1 + file.kept.size());
    EXPECT_EQ(others, file.kept);
    EXPECT_EQ(main->width, width) << to_string(*main);
    EXPECT_EQ(main->height, height) << to_string(*main);
    EXPECT_EQ(main->x, frame->x) << to_string(*main);
    EXPECT_EQ(main->y, frame->y) << to_string(*main);
    EXPECT_EQ(main->visible, 1) << to_string(*main);
}

// ---- Whatever else stands in the file's place ----------------------------------------------

// What a quit leaves in the file's place.
enum class AfterQuit {
    OneRecord,       // a valid state file, replacing whatever was there
    DirectoryKept,   // the user's directory, untouched: the save cannot replace it
    ConfigFileKept,  // the configuration directory is a file: nothing can be saved
};

struct PlaceCase {
    const char* label;
    // Puts something in the place of the window-state file `path`.
    std::function<void(const fs::path& path)> make;
    AfterQuit after = AfterQuit::OneRecord;
    bool restores = false;  // the start restores kSaved (else it is a first run)
    // Run without root's power to read any file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so
    // that permission bits hold for the application as they would for a user.
    bool as_plain_owner = false;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.label;
}

constexpr std::uintmax_t k256MiB = std::uintmax_t{256} << 20;

void sparse_file(const fs::path& path, std::string_view head, std::uintmax_t size) {
    write_bytes(path, head);
    fs::resize_file(path, size);
}

const PlaceCase kPlaceCases[] = {
    {"directory",
     [](const fs::path& p) {
         fs::create_directories(p);
         write_bytes(p / "notes", "the user's");
     },
     AfterQuit::DirectoryKept},
    // Opening it for reading would wait for a writer for ever.
    {"fifo",
     [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
     }},
    {"symlink_to_dev_zero",
     [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         fs::create_symlink("/dev/zero", p);
     }},
    {"symlink_to_dev_urandom",
     [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         fs::create_symlink("/dev/urandom", p);
     }},
    {"256_mib_of_zeros", [](const fs::path& p) { sparse_file(p, "", k256MiB); }},
    {"256_mib_of_noise",
     [](const fs::path& p) { sparse_file(p, std::string(4096, '\xa5'), k256MiB); }},
    // Bytes after the last record are ignored, however many there are.
    {"one_record_then_256_mib",
     [](const fs::path& p) { sparse_file(p, encode_state_file({kSaved}), k256MiB); },
     AfterQuit::OneRecord, true},
    {"unreadable",
     [](const fs::path& p) {
         write_bytes(p, encode_state_file({kSaved}));
         fs::permissions(p, fs::perms::none);
     },
     AfterQuit::OneRecord, false, true},
    {"symlink_to_itself",
     [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         fs::create_symlink(p, p);
     }},
    {"dangling_symlink",
     [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         fs::create_symlink(p.parent_path() / "gone", p);
     }},
    {"truncated",
     [](const fs::path& p) { write_bytes(p, encode_state_file({kSaved}).substr(0, 30)); }},
    {"empty", [](const fs::path& p) { write_bytes(p, ""); }},
    {"configuration_directory_is_a_file",
     [](const fs::path& p) { write_bytes(p.parent_path(), "not a directory"); },
     AfterQuit::ConfigFileKept},
};

class StatePlaceTest : public WindowStateTest, public ::testing::WithParamInterface<PlaceCase> {};

INSTANTIATE_TEST_SUITE_P(Places, StatePlaceTest, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Bytes the process has read through read() and its kin so far.
std::optional<std::uint64_t> bytes_read(pid_t pid) {
    const auto io = read_bytes(fs::path("/proc") / std::to_string(pid) / "io");
    if (!io) return std::nullopt;
    const auto at = io->find("rchar: ");
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(io->substr(at + 7));
}

TEST_P(StatePlaceTest, StartsAsOnAFirstRunAndTheQuitLeavesAValidFileWhereItCan) {
    const PlaceCase& place = GetParam();
    const fs::path path = window_state_path(home_);
    place.make(path);
    const auto before = fs::symlink_status(path).type();

    server_.serve("/", living_page());
    AppLaunch launch;
    if (place.as_plain_owner)
        launch.wrapper = {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search"};
    AppProcess& app = start(documents_for(server_.url("/")), launch);
    const auto window = window_of(app);
    ASSERT_TRUE(window) << "no window: " << app.stderr_text();
    const auto view = wait_for_view(
        *window, [](const auto& v) { return v.on_screen(); }, kSettleTimeout);
    EXPECT_TRUE(view && view->on_screen()) << describe(view);
    EXPECT_TRUE(wait_for_life(server_, "", 0, kStartupTimeout)) << "the page did not load";
    // Of a 256 MiB file no more than its start is read (the whole start-up reads far less).
    const auto read = bytes_read(app.pid());
    ASSERT_TRUE(read);
    EXPECT_LT(*read, k256MiB / 4);

    const int width = place.restores ? static_cast<int>(kSaved.width) : kEntryWidth;
    const int height = place.restores ? static_cast<int>(kSaved.height) : kEntryHeight;
    expect_window_geometry(*window, width, height, place.restores);

    ASSERT_NO_FATAL_FAILURE(end_with(app, *window, SIGTERM));
    switch (place.after) {
        case AfterQuit::OneRecord: {
            ASSERT_EQ(fs::symlink_status(path).type(), fs::file_type::regular);
            const auto record = saved_record();
            ASSERT_TRUE(record);
            EXPECT_EQ(record->width, width) << to_string(*record);
            EXPECT_EQ(record->height, height) << to_string(*record);
            if (before == fs::file_type::symlink) {
                EXPECT_TRUE(fs::is_character_file("/dev/zero"));
            }
            break;
        }
        case AfterQuit::DirectoryKept:
            EXPECT_TRUE(fs::is_directory(path));
            EXPECT_EQ(read_bytes(path / "notes"), "the user's");
            break;
        case AfterQuit::ConfigFileKept:
            EXPECT_EQ(read_bytes(path.parent_path()), "not a directory");
            break;
    }
    // Nothing was left half-written beside it.
    if (fs::is_directory(path.parent_path())) {
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".window-state.tmp-"))
                << entry.path();
    }
}

// ---- Sizes and places no monitor can hold ---------------------------------------------------

// A panel reserves this much along the top and the left edge of the 1920x1080 screen.
constexpr int kPanelTop = 100;
constexpr int kPanelLeft = 80;
const Geometry kWorkArea{kPanelLeft, kPanelTop, 1920 - kPanelLeft, 1080 - kPanelTop};

struct GeometryCase {
    const char* label;
    StateRecord record;
    // The inner size expected; nothing: at most the work area's.
    std::optional<std::pair<int, int>> size;
    // Where the frame's corner is expected; nothing: anywhere the work area holds the corner.
    std::optional<std::pair<int, int>> frame_at;
};

void PrintTo(const GeometryCase& c, std::ostream* out) {
    *out << c.label;
}

StateRecord placed(double width, double height, std::int32_t x, std::int32_t y) {
    return StateRecord{.label = "vorn", .width = width, .height = height, .x = x, .y = y};
}

constexpr std::int32_t kFar = -2'000'000'000;

const GeometryCase kGeometryCases[] = {
    {"huge", placed(30000, 30000, 300, 300), std::nullopt, std::pair{kPanelLeft, kPanelTop}},
    {"huge_landing_by_its_far_corner", placed(30000, 30000, -29000, -29000), std::nullopt,
     std::pair{kPanelLeft, kPanelTop}},
    {"huge_far_off", placed(30000, 30000, kFar, kFar), std::nullopt, std::nullopt},
    {"far_negative_position", placed(800, 600, kFar, kFar), std::pair{800, 600}, std::nullopt},
    {"far_off_every_monitor", placed(800, 600, 50000, 50000), std::pair{800, 600}, std::nullopt},
    {"one_by_one", placed(1, 1, 300, 300), std::pair{200, 150}, std::pair{300, 300}},
    // The window manager may move these further, to have the whole frame on the screen.
    {"zero_size", placed(0, 0, 300, 300), std::pair{kEntryWidth, kEntryHeight}, std::nullopt},
    {"title_bar_under_the_panel", placed(800, 600, 300, 20), std::pair{800, 600},
     std::pair{300, kPanelTop}},
    {"title_bar_above_the_screen", placed(800, 600, 300, -400), std::pair{800, 600},
     std::pair{300, kPanelTop}},
    {"nearly_off_the_right_edge", placed(800, 600, 1910, 300), std::pair{800, 600}, std::nullopt},
    {"nearly_off_the_bottom_edge", placed(800, 600, 300, 1075), std::pair{800, 600}, std::nullopt},
};

class UnholdableGeometryTest : public WindowStateTest,
                               public ::testing::WithParamInterface<GeometryCase> {};

INSTANTIATE_TEST_SUITE_P(Geometries, UnholdableGeometryTest, ::testing::ValuesIn(kGeometryCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(UnholdableGeometryTest, TheWindowShowsOnTheWorkAreaAndThePageLoads) {
    const GeometryCase& c = GetParam();
    OtherPanel panel(kPanelTop, kPanelLeft, home_.next_log_prefix());
    ASSERT_TRUE(panel.wait_for_id(kSettleTimeout)) << "the panel did not start";
    ASSERT_TRUE(poll_until(kSettleTimeout, [] { return work_area() == kWorkArea; }))
        << "the window manager's work area: " << describe(work_area());
    write_bytes(window_state_path(home_), encode_state_file({c.record}));

    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto view = wait_for_view(
        *window, [](const auto& v) { return v.on_screen(); }, kSettleTimeout);
    EXPECT_TRUE(view && view->on_screen()) << describe(view);
    EXPECT_TRUE(wait_for_life(server_, "", 0, kStartupTimeout)) << "the page did not load";
    // A window manager may shrink a huge window before it shows, but the web view has drawn
    // for the size asked by then: with 30000x30000 it took gigabytes.
    const auto peak = app.largest_peak_memory();
    EXPECT_LT(peak.bytes, std::uint64_t{1} << 30) << peak.process;

    if (c.size) {
        const auto inner = poll_until(kSettleTimeout, [&]() -> std::optional<Geometry> {
            auto inner = inner_geometry(*window);
            if (inner && inner->width == c.size->first && inner->height == c.size->second)
                return inner;
            return std::nullopt;
        });
        EXPECT_TRUE(inner) << "expected " << c.size->first << "x" << c.size->second
                           << ", the window is " << describe(inner_geometry(*window));
    }
    if (c.frame_at) {
        EXPECT_TRUE(
            wait_for_frame_at(*window, c.frame_at->first, c.frame_at->second, kSettleTimeout))
            << describe(frame_geometry(*window));
    }
    const auto inner = inner_geometry(*window);
    const auto frame = frame_geometry(*window);
    ASSERT_TRUE(inner && frame);
    EXPECT_LE(inner->width, kWorkArea.width) << to_string(*inner);
    EXPECT_LE(inner->height, kWorkArea.height) << to_string(*inner);
    // The frame's top edge, title bar and all, lies on the work area.
    EXPECT_TRUE(frame->x >= kWorkArea.x - frame->width &&
                frame->x < kWorkArea.x + kWorkArea.width && frame->y >= kWorkArea.y &&
                frame->y < kWorkArea.y + kWorkArea.height)
        << "frame " << to_string(*frame) << ", work area " << to_string(kWorkArea);

    // The next save holds what the window has now.
    ASSERT_NO_FATAL_FAILURE(end_with(app, *window, SIGTERM));
    const auto saved = saved_record();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width, inner->width) << to_string(*saved);
    EXPECT_EQ(saved->height, inner->height) << to_string(*saved);
}

TEST_F(WindowStateTest, MaximisedWindowKeepsItsSizeAndReturnsToItsPlaceBeforeMaximising) {
    write_bytes(window_state_path(home_), encode_state_file({StateRecord{.label = "vorn",
                                                                         .width = 640,
                                                                         .height = 480,
                                                                         .x = 0,
                                                                         .y = 0,
                                                                         .prior_x = 200,
                                                                         .prior_y = 150,
                                                                         .maximized = 1}}));
    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    auto view = wait_for_view(
        *window, [](const auto& v) { return v.maximized; }, kSettleTimeout);
    ASSERT_TRUE(view && view->maximized) << describe(view);
    ASSERT_NO_FATAL_FAILURE(end_with(app, *window, SIGTERM));

    // Saved while maximised: the size to return to, not the maximised one.
    const auto saved = saved_record();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->maximized, 1) << to_string(*saved);
    EXPECT_EQ(saved->width, 640) << to_string(*saved);
    EXPECT_EQ(saved->height, 480) << to_string(*saved);

    AppProcess& again = start_living();
    const auto second = window_of(again);
    ASSERT_TRUE(second);
    view = wait_for_view(
        *second, [](const auto& v) { return v.maximized; }, kSettleTimeout);
    ASSERT_TRUE(view && view->maximized) << describe(view);
    ASSERT_TRUE(
        run_command({"wmctrl", "-i", "-r", *second, "-b", "remove,maximized_vert,maximized_horz"})
            .ok());
    EXPECT_TRUE(wait_for_frame_at(*second, 200, 150, kSettleTimeout))
        << "unmaximised to " << describe(frame_geometry(*second));
    const auto inner = inner_geometry(*second);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->width, 640) << to_string(*inner);
    EXPECT_EQ(inner->height, 480) << to_string(*inner);
}

TEST_F(WindowStateTest, FullScreenAndUndecoratedAreRestoredAndSaved) {
    write_bytes(window_state_path(home_), encode_state_file({saved_with([](StateRecord& r) {
                    r.decorated = 0;
                    r.fullscreen = 1;
                })}));
    AppProcess& app = start_living();
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    auto view = wait_for_view(
        *window, [](const auto& v) { return v.fullscreen; }, kSettleTimeout);
    ASSERT_TRUE(view && view->fullscreen) << describe(view);

    // Leaving full screen shows the saved size and place, with no frame around the window.
    ASSERT_TRUE(activate(*window));
    ASSERT_TRUE(press_keys("F11").ok());
    view = wait_for_view(
        *window, [](const auto& v) { return !v.fullscreen; }, kSettleTimeout);
    ASSERT_TRUE(view && !view->fullscreen) << describe(view);
    const auto frame = wait_for_frame_at(*window, kSaved.x, kSaved.y, kSettleTimeout);
    EXPECT_TRUE(frame) << describe(frame_geometry(*window));
    const auto inner = inner_geometry(*window);
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, (Geometry{kSaved.x, kSaved.y, 700, 500})) << "the window has a frame";

    ASSERT_NO_FATAL_FAILURE(end_with(app, *window, SIGTERM));
    const auto saved = saved_record();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->decorated, 0) << to_string(*saved);
    EXPECT_EQ(saved->fullscreen, 0) << to_string(*saved);
    EXPECT_EQ(saved->width, 700) << to_string(*saved);
}

// ---- Page commands ----------------------------------------------------------------------------

// A packaged page (served from the application's own assets) that runs `calls` through the
// bridge and reports their outcomes under "calls"; then it waits for the test's go-ahead (GET
// /go answering 200) and saves with every aspect, reporting "saved".
std::string command_page(const FixtureServer& server, const nlohmann::json& calls) {
    return html_page(fixture_script("bridge_call.js"),
                     fixture_script("window_state_commands.js",
                                    nlohmann::json{{"server", server.origin()}, {"calls", calls}}));
}

struct CommandCase {
    const char* call;  // [command, args] as JSON
    std::string rejection;
    bool rejection_is_prefix = false;  // the text continues with the reader's own description
};

const std::vector<CommandCase>& command_cases() {
    static const std::vector<CommandCase> cases{
        {R"(["plugin:window-state|save_window_state", { "flags": 64 }])",
         "Invalid state flags bits: 64"},
        {R"(["plugin:window-state|save_window_state", { "flags": 4294967295 }])",
         "Invalid state flags bits: 4294967295"},
        {R"(["plugin:window-state|save_window_state", {}])",
         "invalid args `flags` for command `save_window_state`: command save_window_state missing "
         "required key flags"},
        {R"(["plugin:window-state|save_window_state", { "flags": "63" }])",
         "invalid args `flags` for command `save_window_state`: ", true},
        {R"(["plugin:window-state|save_window_state", { "flags": -1 }])",
         "invalid args `flags` for command `save_window_state`: ", true},
        {R"(["plugin:window-state|save_window_state", { "flags": 4294967296 }])",
         "invalid args `flags` for command `save_window_state`: ", true},
        {R"(["plugin:window-state|restore_state", { "label": "nope", "flags": 63 }])",
         "Couldn't find window with label: nope"},
        {R"(["plugin:window-state|restore_state", { "label": "vorn", "flags": 64 }])",
         "Invalid state flags bits: 64"},
        {R"(["plugin:window-state|restore_state", { "flags": 63 }])",
         "invalid args `label` for command `restore_state`: command restore_state missing "
         "required key label"},
        {R"(["plugin:window-state|restore_state", { "label": "vorn" }])",
         "invalid args `flags` for command `restore_state`: command restore_state missing "
         "required key flags"},
        {R"(["plugin:window-state|nope", {}])", "command nope not found"},
    };
    return cases;
}

TEST_F(WindowStateTest, PackagedPageCallsTheCommandsAndSeesTheirRejections) {
    nlohmann::json calls = nlohmann::json::array();
    for (const auto& c : command_cases()) calls.push_back(nlohmann::json::parse(c.call));
    const fs::path assets = home_.root() / "assets";
    fs::create_directories(assets);
    write_text(assets, "index.html", command_page(server_, calls));
    Documents documents = documents_for(server_.url("/"));
    documents.window()["url"] = "index.html";
    AppLaunch launch;
    launch.assets_dir = assets;
    AppProcess& app = start(documents, launch);

    const auto report = server_.wait_for_report("calls", kStartupTimeout);
    ASSERT_TRUE(report) << "the packaged page never reported";
    const auto& results = report->at("results");
    ASSERT_EQ(results.size(), command_cases().size()) << results.dump(2);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CommandCase& c = command_cases()[i];
        const auto& result = results[i];
        SCOPED_TRACE(c.call);
        EXPECT_EQ(result.value("ok", true), false) << result.dump();
        // Rejected with a string, not an Error object.
        EXPECT_EQ(result.value("type", ""), "string") << result.dump();
        const std::string text = result.value("error", "");
        if (c.rejection_is_prefix) {
            EXPECT_TRUE(text.starts_with(c.rejection) && text.size() > c.rejection.size()) << text;
        } else {
            EXPECT_EQ(text, c.rejection);
        }
    }
    // None of the rejected calls wrote the file.
    EXPECT_FALSE(fs::exists(window_state_path(home_)));

    server_.serve("/go", "go", "text/plain");
    const auto saved = server_.wait_for_report("saved", kSettleTimeout);
    ASSERT_TRUE(saved) << "the page never saved";
    EXPECT_EQ(saved->at("saved"),
              (nlohmann::json{{"ok", true}, {"type", "null"}, {"value", nullptr}}));
    EXPECT_EQ(saved->at("restored"),
              (nlohmann::json{{"ok", true}, {"type", "null"}, {"value", nullptr}}));
    const auto record = saved_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->width, kEntryWidth) << to_string(*record);
    EXPECT_EQ(record->height, kEntryHeight) << to_string(*record);
    EXPECT_FALSE(app.exit_status());
}

TEST_F(WindowStateTest, RemotePageOfTheGrantedDomainMayNotCallTheCommands) {
    server_.serve("/", html_page(fixture_script("bridge_call.js"),
                                 fixture_script("window_state_remote_calls.js")));
    AppProcess& app = start(documents_for(server_.url("/")));
    const auto report = server_.wait_for_report("calls", kStartupTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    for (const char* call : {"save", "restore"}) {
        const auto& result = report->at(call);
        SCOPED_TRACE(call);
        EXPECT_EQ(result.value("ok", true), false) << result.dump();
        EXPECT_EQ(result.value("type", ""), "string") << result.dump();
        EXPECT_TRUE(result.value("error", "").starts_with("not allowed: ")) << result.dump();
    }
    // The page does have the bridge: its own commands are dispatched (and refused for their
    // arguments, not for the page).
    EXPECT_FALSE(report->at("download").value("error", "").starts_with("not allowed"))
        << report->at("download").dump();
    EXPECT_FALSE(fs::exists(window_state_path(home_)));
    EXPECT_FALSE(app.exit_status());
}

// ---- Crashing in the middle of saving --------------------------------------------------------

std::string saving_page(const FixtureServer& server) {
    return html_page("", fixture_script("window_state_saving.js", server.origin()));
}

std::size_t saving_pings(const FixtureServer& server) {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.path == "/saving";
    return count;
}

TEST_F(WindowStateTest, KillDuringSavesNeverLeavesADamagedFile) {
    const fs::path assets = home_.root() / "assets";
    fs::create_directories(assets);
    write_text(assets, "index.html", saving_page(server_));
    Documents documents = documents_for(server_.url("/"));
    documents.window()["url"] = "index.html";

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause_ms(0, 400);
    constexpr int kCrashes = 30;
    for (int crash = 1; crash <= kCrashes; ++crash) {
        SCOPED_TRACE("crash " + std::to_string(crash));
        const std::size_t pings_before = saving_pings(server_);
        AppLaunch launch;
        launch.assets_dir = assets;
        AppProcess& app = start(documents, launch);
        ASSERT_TRUE(poll_until(kStartupTimeout, [&] {
            return saving_pings(server_) >= pings_before + 2;
        })) << "the page is not saving";
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
        ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
        const auto exit = app.wait_exit(kSettleTimeout);
        ASSERT_TRUE(exit && exit->signal == SIGKILL) << "the application was not killed";
        app.terminate();

        const auto bytes = read_bytes(window_state_path(home_));
        ASSERT_TRUE(bytes) << "the window-state file is gone";
        ASSERT_EQ(bytes->size(), kOneRecordFileSize);
        const auto records = decode_state_file(*bytes);
        ASSERT_TRUE(records && records->size() == 1) << "the file does not decode";
        EXPECT_EQ(records->front().label, "vorn");
        EXPECT_EQ(records->front().width, kEntryWidth) << to_string(records->front());
        EXPECT_EQ(records->front().height, kEntryHeight) << to_string(records->front());

        // A kill between writing a temporary and renaming it may leave that one; the next run's
        // saves clear it, so they never pile up.
        std::vector<std::string> temporaries;
        for (const auto& entry : fs::directory_iterator(window_state_path(home_).parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".window-state.tmp-")) temporaries.push_back(name);
        }
        EXPECT_LE(temporaries.size(), 1u) << ::testing::PrintToString(temporaries);
    }
}

}  // namespace
}  // namespace halvik::e2e
