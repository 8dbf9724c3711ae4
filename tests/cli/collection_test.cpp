// sonbrook-convert over collections: names from the input, clashes, resumes and shards
// over lists in any order, lists and signals the Unix way. Runs the real binary.
#include "cli_run.h"

#include "wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using namespace sonbrook::test;
namespace fs = std::filesystem;

namespace {

// The collection below `dir`/in: one name in three folders, a clash pair, a name with dots,
// a file that is no song beside a song.
const std::vector<std::string> kCollection = {"a/song.mid", "b/song.mid", "c/song.mid",   "x/y.mid",
                                              "x/y.kar",    "a/song.txt", "Track.N.x.mid"};

// Every file below `folder`, hidden ones included, by its path below it.
std::set<std::string> filesBelow(const std::string& folder)
{
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory())
            files.insert(e.path().lexically_relative(folder).string());
    return files;
}

// The text of a string field of a report line (the test's names need no escapes).
std::string field(const std::string& line, const std::string& name)
{
    const std::string start = "\"" + name + "\":\"";
    const auto at = line.find(start);
    if (at == std::string::npos)
        return "(none)";
    const auto from = at + start.size();
    return line.substr(from, line.find('"', from) - from);
}

// "input status" of each line of the report, inputs below `root`.
std::multiset<std::string> records(const std::string& report, const std::string& root)
{
    std::multiset<std::string> result;
    for (const std::string& line : lines(readText(report)))
        result.insert(fs::path(field(line, "input")).lexically_relative(root).string() + " " + field(line, "status"));
    return result;
}

struct ListRun {
    std::vector<std::string> inputs; // below in/, listed in this order; "." is the folder itself
    std::string flags;
    int status;
};

struct ListCase {
    const char* name;
    std::vector<ListRun> runs; // one after the other, into one output folder and one report
    std::set<std::string> outputs;
    std::multiset<std::string> records;
};

class CollectionLists : public testing::TestWithParam<ListCase> {};

TEST_P(CollectionLists, GiveEachInputOneOutputWhateverTheList)
{
    TempDir dir;
    for (const std::string& name : kCollection)
        song(dir, "in/" + name);
    fs::create_directory(dir.file("out"));
    for (const ListRun& run : GetParam().runs) {
        std::string list;
        for (const std::string& input : run.inputs)
            list += dir.file("in/" + input) + "\n";
        const Outcome outcome =
            convert("-q -j 2 -r 8000 --soundfont " + std::string(kSmallFont) + " --tree " + dir.file("in") + " -o "
                        + dir.file("out") + " --report " + dir.file("report.jsonl") + " --files-from - " + run.flags,
                    list);
        EXPECT_EQ(outcome.status, run.status) << run.flags << "\n" << outcome.all();
    }
    EXPECT_EQ(filesBelow(dir.file("out")), GetParam().outputs);
    EXPECT_EQ(records(dir.file("report.jsonl"), dir.file("in")), GetParam().records);
    for (const std::string& output : GetParam().outputs)
        EXPECT_TRUE(readWav(dir.file("out/" + output)).valid) << output;
}

const std::set<std::string> kAllOutputs = {"a/song.wav", "b/song.wav", "c/song.wav", "Track.N.x.wav"};
const std::vector<std::string> kSorted = {"Track.N.x.mid", "a/song.mid", "b/song.mid",
                                          "c/song.mid",    "x/y.kar",    "x/y.mid"};
const std::vector<std::string> kReversed(kSorted.rbegin(), kSorted.rend());
const std::vector<std::string> kRotated = {"b/song.mid", "c/song.mid",    "x/y.kar",
                                           "x/y.mid",    "Track.N.x.mid", "a/song.mid"};

INSTANTIATE_TEST_SUITE_P(
    Table, CollectionLists,
    testing::Values(
        // a.mid and a.kar would take one output: neither is written, both say so.
        ListCase{"Clash",
                 {{{"."}, "", 1}},
                 kAllOutputs,
                 {"a/song.mid converted", "b/song.mid converted", "c/song.mid converted", "Track.N.x.mid converted",
                  "x/y.mid clash", "x/y.kar clash"}},
        // Judged from the files beside it, so a list naming one of the two says the same.
        ListCase{"ClashSeenFromEitherAlone",
                 {{{"x/y.kar"}, "", 1}, {{"x/y.mid"}, "", 1}},
                 {},
                 {"x/y.kar clash", "x/y.mid clash"}},
        // A list of find -type f: the file that is no song clashes, the song is converted as
        // in a list without it.
        ListCase{"FileBesideASong",
                 {{{"a/song.txt", "a/song.mid"}, "", 1}},
                 {"a/song.wav"},
                 {"a/song.txt clash", "a/song.mid converted"}},
        // A list that grows and changes its order: each input keeps its output, none is doubled.
        ListCase{
            "ChangedList",
            {{{"a/song.mid", "b/song.mid"}, "", 0}, {{"c/song.mid", "a/song.mid", "b/song.mid"}, "--skip-existing", 0}},
            {"a/song.wav", "b/song.wav", "c/song.wav"},
            {"a/song.mid converted", "b/song.mid converted", "c/song.mid converted", "a/song.mid skipped",
             "b/song.mid skipped"}},
        // One file a call, as xargs does.
        ListCase{"OneFileACall",
                 {{{"c/song.mid"}, "", 0},
                  {{"a/song.mid"}, "", 0},
                  {{"b/song.mid"}, "", 0},
                  {{"c/song.mid"}, "--skip-existing", 0}},
                 {"a/song.wav", "b/song.wav", "c/song.wav"},
                 {"a/song.mid converted", "b/song.mid converted", "c/song.mid converted", "c/song.mid skipped"}},
        // A collection's output is never numbered: kept and reported (also with -n), or replaced with -y.
        ListCase{
            "RunAgain",
            {{{"a/song.mid"}, "", 0}, {{"a/song.mid"}, "", 1}, {{"a/song.mid"}, "-n", 1}, {{"a/song.mid"}, "-y", 0}},
            {"a/song.wav"},
            {"a/song.mid converted", "a/song.mid failed", "a/song.mid failed", "a/song.mid converted"}},
        // Three machines, each with its own order of the list: every input once.
        ListCase{"ShardsOfReorderedLists",
                 {{kSorted, "--shard 0/3", 1}, {kReversed, "--shard 1/3", 0}, {kRotated, "--shard 2/3", 0}},
                 kAllOutputs,
                 {"a/song.mid converted", "b/song.mid converted", "c/song.mid converted", "Track.N.x.mid converted",
                  "x/y.mid clash", "x/y.kar clash"}},
        // Two shards of lists that overlap and miss files (Track.N.x.mid's shard, 0, never lists
        // it), then a resume of the whole list converts what is missing only.
        ListCase{"OverlappingShardsThenResume",
                 {{{"a/song.mid", "b/song.mid", "c/song.mid"}, "--shard 0/2", 0},
                  {{"c/song.mid", "b/song.mid", "Track.N.x.mid"}, "--shard 1/2", 0},
                  {kRotated, "--skip-existing", 1}},
                 kAllOutputs,
                 {"a/song.mid converted", "b/song.mid converted", "c/song.mid converted", "a/song.mid skipped",
                  "b/song.mid skipped", "c/song.mid skipped", "Track.N.x.mid converted", "x/y.mid clash",
                  "x/y.kar clash"}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A song of `minutes`, long enough to be caught while it converts.
std::string longSong(const TempDir& dir, const std::string& name, int minutes)
{
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    MidiBuilder b(1, 480);
    b.track().note(0, 60, 90, ticksAt(60.0 * minutes));
    return b.save(dir.file(name));
}

} // namespace

TEST(SonbrookConvertCollection, ResumeAfterKillNineLeavesNothingAndConvertsTheRest)
{
    TempDir dir;
    const auto out = dir.file("out"), report = dir.file("report.jsonl");
    fs::create_directory(out);
    const auto a = song(dir, "in/a/song.mid"), b = song(dir, "in/b/song.mid");
    const auto held = longSong(dir, "in/long.mid", 10);
    const std::string args = "-j 1 -r 8000 --soundfont " + std::string(kSmallFont) + " --tree " + dir.file("in")
                             + " -o " + out + " --report " + report + " " + a + " " + held + " " + b;
    const pid_t child = startConvert(args);
    // Killed once the first file is done and the long one is being written.
    EXPECT_TRUE(waitUntil([&] { return !lines(readText(report)).empty(); }));
    EXPECT_EQ(waitForWriterInto(out), child);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(filesBelow(out), std::set<std::string>{"a/song.wav"}); // no trace of the long one
    EXPECT_EQ(records(report, dir.file("in")), std::multiset<std::string>{"a/song.mid converted"});

    song(dir, "in/long.mid"); // short now, so the test stays short
    const Outcome resumed = convert("--skip-existing " + args);
    EXPECT_EQ(resumed.status, 0) << resumed.all();
    EXPECT_EQ(filesBelow(out), (std::set<std::string>{"a/song.wav", "long.wav", "b/song.wav"}));
    EXPECT_EQ(records(report, dir.file("in")),
              (std::multiset<std::string>{"a/song.mid converted", "a/song.mid skipped", "long.mid converted",
                                          "b/song.mid converted"}));
}

TEST(SonbrookConvertCollection, FoldersAreWalkedOnceInSortedOrder)
{
    TempDir dir;
    fs::create_directory(dir.file("out"));
    song(dir, "in/b/2.mid");
    song(dir, "in/a/1.MID");
    song(dir, "in/a/3.kar");
    writeFile(dir.file("in/a/notes.txt"), {'x'});
    fs::create_directory_symlink("..", dir.file("in/a/loop")); // back to in/
    fs::create_directory_symlink("a", dir.file("in/c"));       // a folder seen already
    const Outcome run = convert("-j 1 -r 8000 --report - --soundfont " + std::string(kSmallFont) + " -o "
                                + dir.file("out") + " " + dir.file("in"));
    EXPECT_EQ(run.status, 0) << run.all();
    std::vector<std::string> inputs;
    for (const auto& line : lines(run.out))
        inputs.push_back(field(line, "input"));
    EXPECT_EQ(inputs,
              (std::vector<std::string>{dir.file("in/a/1.MID"), dir.file("in/a/3.kar"), dir.file("in/b/2.mid")}));
}

TEST(SonbrookConvertCollection, NulSeparatedListsAndNulsInLines)
{
    TempDir dir;
    fs::create_directory(dir.file("out"));
    const std::vector<std::string> names = {song(dir, "in/two\nlines.mid"), song(dir, "in/with space.mid"),
                                            song(dir, "in/plain.mid")};
    std::string list;
    for (const auto& name : names)
        list += name + '\0';
    writeFile(dir.file("list"), std::vector<uint8_t>(list.begin(), list.end()));
    const std::string args = "-r 8000 --soundfont " + std::string(kSmallFont) + " -o " + dir.file("out")
                             + " --files-from " + dir.file("list");

    // Without -0 the list is refused before any work: its lines hold NUL bytes.
    const Outcome lineList = convert(args);
    EXPECT_EQ(lineList.status, 2) << lineList.all();
    EXPECT_NE(lineList.err.find("holds a NUL byte; a NUL-separated list needs -0"), std::string::npos) << lineList.err;
    EXPECT_EQ(filesBelow(dir.file("out")), std::set<std::string>{});

    // With -0, and the records on standard output in place of the paths.
    const Outcome nulList = convert("-0 --report - " + args);
    EXPECT_EQ(nulList.status, 0) << nulList.all();
    EXPECT_EQ(filesBelow(dir.file("out")), (std::set<std::string>{"two\nlines.wav", "with space.wav", "plain.wav"}));
    std::multiset<std::string> statuses;
    for (const auto& line : lines(nulList.out))
        statuses.insert(field(line, "status"));
    EXPECT_EQ(statuses, (std::multiset<std::string>{"converted", "converted", "converted"})) << nulList.out;
}

TEST(SonbrookConvertCollection, FifoAndDeviceAreRefusedAtOnce)
{
    TempDir dir;
    const auto fifo = dir.file("pipe.mid");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string errors = dir.file("err");
    const pid_t child = fork(); // by hand: a hang must fail the test, not hold it
    if (child == 0) {
        dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        execl(SONBROOK_CONVERT, SONBROOK_CONVERT, "-o", dir.path().c_str(), "--soundfont", kSmallFont, fifo.c_str(),
              "/dev/zero", nullptr);
        _exit(127);
    }
    int status = 0;
    if (!waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; })) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "still running after ten seconds";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = readText(errors);
    EXPECT_NE(err.find(fifo + ": not a regular file: a FIFO"), std::string::npos) << err;
    EXPECT_NE(err.find("/dev/zero: not a regular file: a device"), std::string::npos) << err;
}

TEST(SonbrookConvertCollection, ShellLoopStopsOnInterrupt)
{
    TempDir dir;
    const auto out = dir.file("out");
    fs::create_directory(out);
    const auto first = longSong(dir, "first.mid", 10), second = song(dir, "second.mid");
    const std::string loop = "for f in " + first + " " + second + "; do " + SONBROOK_CONVERT + " -q --soundfont "
                             + kSmallFont + " -o " + out + " \"$f\"; done; touch " + dir.file("finished");
    const pid_t shell = fork();
    if (shell == 0) {
        setpgid(0, 0); // a job of its own, as a terminal's Ctrl-C reaches it
        execl("/bin/bash", "bash", "-c", loop.c_str(), nullptr);
        _exit(127);
    }
    setpgid(shell, shell);
    ASSERT_NE(waitForWriterInto(out), 0);
    kill(-shell, SIGINT);
    int status = 0;
    waitpid(shell, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(filesBelow(out), std::set<std::string>{}); // the second file never started
    EXPECT_FALSE(fs::exists(dir.file("finished")));
}

TEST(SonbrookConvertCollection, NonUtf8NameConvertsAndItsRecordParses)
{
    TempDir dir;
    const std::string folder = "caf\xe9", name = "s\xff.mid";
    song(dir, "in/" + folder + "/" + name);
    fs::create_directory(dir.file("out"));
    const auto report = dir.file("report.jsonl");
    const Outcome run = convert("-r 8000 --soundfont " + std::string(kSmallFont) + " --tree " + dir.file("in") + " -o "
                                + dir.file("out") + " --report " + report + " " + dir.file("in"));
    ASSERT_EQ(run.status, 0) << run.all();
    const std::string output = dir.file("out/" + folder + "/s\xff.wav");
    EXPECT_TRUE(readWav(output).valid);
    // A strict JSON reader gives back the exact bytes of both paths.
    FILE* pipe = popen(("python3 -c 'import json, sys\n"
                        "r = json.loads(open(sys.argv[1], \"rb\").read())\n"
                        "b = lambda s: s.encode(\"utf-8\", \"surrogateescape\").hex()\n"
                        "print(b(r[\"input\"]), b(r[\"output\"]), r[\"status\"], r[\"escaped\"][\"as\"], "
                        "\",\".join(r[\"escaped\"][\"fields\"]))' "
                        + report)
                           .c_str(),
                       "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> buffer{};
    const std::string parsed(buffer.data(), fread(buffer.data(), 1, buffer.size() - 1, pipe));
    EXPECT_EQ(pclose(pipe), 0) << parsed;
    const auto hex = [](const std::string& text) {
        std::string result;
        char digits[3];
        for (const unsigned char c : text) {
            snprintf(digits, sizeof digits, "%02x", c);
            result += digits;
        }
        return result;
    };
    EXPECT_EQ(parsed, hex(dir.file("in/" + folder + "/" + name)) + " " + hex(output)
                          + " converted surrogateescape input,output\n");
}

TEST(SonbrookConvertCollection, TimeoutFailsTheFileAndLeavesNothing)
{
    TempDir dir;
    const auto held = longSong(dir, "in/long.mid", 30), quick = song(dir, "in/quick.mid");
    fs::create_directory(dir.file("out"));
    const Outcome run = convert("-j 1 --timeout 0.5 --soundfont " + std::string(kSmallFont) + " -o " + dir.file("out")
                                + " " + held + " " + quick);
    EXPECT_EQ(run.status, 1) << run.all();
    EXPECT_NE(run.err.find(held + ": took longer than the --timeout"), std::string::npos) << run.err;
    EXPECT_EQ(filesBelow(dir.file("out")), std::set<std::string>{"quick.wav"});
}

// Without --tree names follow the list, so a resume asks each file which input it came from.
TEST(SonbrookConvertCollection, SingleFileResumeSkipsOnlyTheInputsOwnOutput)
{
    TempDir dir;
    const auto out = dir.file("out");
    fs::create_directory(out);
    const auto a = song(dir, "a/song.mid"), b = song(dir, "b/song.mid"), c = song(dir, "c/song.mid");
    const std::string args = "-j 1 -r 8000 --soundfont " + std::string(kSmallFont) + " -o " + out + " ";
    ASSERT_EQ(convert(args + a + " " + b).status, 0);
    // c comes first now and its list name is song.wav, which a's output holds.
    const Outcome resumed = convert(args + "--skip-existing --report - " + c + " " + a + " " + b);
    EXPECT_EQ(resumed.status, 0) << resumed.all();
    std::vector<std::string> outcomes;
    for (const auto& line : lines(resumed.out))
        outcomes.push_back(field(line, "input") + " " + field(line, "status") + " " + field(line, "output"));
    EXPECT_EQ(outcomes,
              (std::vector<std::string>{c + " converted " + out + "/song_2.wav", a + " skipped " + out + "/song.wav",
                                        b + " skipped " + out + "/song_1.wav"}));
    EXPECT_EQ(filesBelow(out), (std::set<std::string>{"song.wav", "song_1.wav", "song_2.wav"}));
}

// One file named directly, through other spellings and through its folder is one input.
TEST(SonbrookConvertCollection, AnInputNamedTwiceConvertsOnce)
{
    TempDir dir;
    const auto out = dir.file("out");
    fs::create_directory(out);
    const auto a = song(dir, "in/a.mid");
    song(dir, "in/b.mid");
    fs::create_directory_symlink(dir.file("in"), dir.file("link"));
    const std::string args = "-j 2 -r 8000 --soundfont " + std::string(kSmallFont) + " -o " + out + " ";
    for (const std::string& flags : std::vector<std::string>{"", "--tree " + dir.file("in")}) {
        SCOPED_TRACE(flags);
        fs::remove_all(out);
        fs::create_directory(out);
        const Outcome run = convert(args + flags + " " + a + " " + dir.file("in/./a.mid") + " " + dir.file("in") + " "
                                    + dir.file("link/a.mid"));
        EXPECT_EQ(run.status, 0) << run.all();
        EXPECT_EQ(filesBelow(out), (std::set<std::string>{"a.wav", "b.wav"}));
        EXPECT_EQ(lines(run.out).size(), 2u) << run.out;
    }
}

// Numbering passes over a folder or a dangling link of the output's name; a resume must too.
TEST(SonbrookConvertCollection, SingleFileResumeLooksPastWhatElseHoldsTheName)
{
    TempDir dir;
    const auto out = dir.file("out");
    fs::create_directories(out + "/song.wav");
    fs::create_symlink(dir.file("gone.wav"), out + "/song_1.wav");
    const auto a = song(dir, "a/song.mid");
    const std::string args = "-j 1 -r 8000 --soundfont " + std::string(kSmallFont) + " -o " + out + " ";
    const Outcome first = convert(args + a);
    ASSERT_EQ(first.status, 0) << first.all();
    EXPECT_EQ(first.out, out + "/song_2.wav\n");
    const Outcome resumed = convert(args + "--skip-existing " + a);
    EXPECT_EQ(resumed.status, 0) << resumed.all();
    EXPECT_EQ(resumed.out, "");
    EXPECT_NE(resumed.err.find("skipped, " + out + "/song_2.wav exists"), std::string::npos) << resumed.err;
    EXPECT_EQ(filesBelow(out), (std::set<std::string>{"song_1.wav", "song_2.wav"})); // the folder is empty
}

// ROOT named through a link to the folder that find walked, and inputs named both ways.
TEST(SonbrookConvertCollection, TreeRootThroughALinkTakesInputsNamedEitherWay)
{
    TempDir dir;
    const auto out = dir.file("out");
    fs::create_directory(out);
    const auto real = song(dir, "real/sub/a.mid");
    song(dir, "real/b.mid");
    fs::create_directory_symlink(dir.file("real"), dir.file("link"));
    const std::string args = "-j 2 -r 8000 --soundfont " + std::string(kSmallFont) + " -o " + out + " ";
    for (const std::string& root : {dir.file("link"), dir.file("real") + "/"}) {
        SCOPED_TRACE(root);
        fs::remove_all(out);
        fs::create_directory(out);
        const Outcome run =
            convert(args + "--tree " + root + " " + real + " " + dir.file("link/sub/a.mid") + " " + dir.file("link"));
        EXPECT_EQ(run.status, 0) << run.all();
        EXPECT_EQ(filesBelow(out), (std::set<std::string>{"sub/a.wav", "b.wav"}));
    }
}

// The output folder spelt "out/" or "./out/." names outputs as "out" does.
TEST(SonbrookConvertCollection, OutputFolderSpellingsNameOutputsAlike)
{
    TempDir dir;
    fs::create_directory(dir.file("out"));
    const auto a = song(dir, "in/a.mid");
    for (const std::string& folder : {dir.file("out/"), dir.file("./out/.")}) {
        const Outcome run = convert("-y -r 8000 --soundfont " + std::string(kSmallFont) + " -o " + folder + " " + a);
        EXPECT_EQ(run.status, 0) << run.all();
        EXPECT_EQ(run.out, dir.file("out/a.wav") + "\n");
    }
}

// An output folder inside the collection: a list made by find names the outputs of the run
// before, which must not become inputs.
TEST(SonbrookConvertCollection, ListedOutputsInsideTheTreeAreNoInputs)
{
    TempDir dir;
    song(dir, "in/x/a.mid");
    fs::create_directory(dir.file("in/wav"));
    const std::string args = "-q -r 8000 --soundfont " + std::string(kSmallFont) + " --tree " + dir.file("in") + " -o "
                             + dir.file("in/wav") + " --skip-existing --files-from - ";
    for (int run = 0; run < 2; ++run) {
        std::string list;
        for (const std::string& file : filesBelow(dir.file("in")))
            list += dir.file("in/" + file) + "\n";
        const Outcome outcome = convert(args, list);
        EXPECT_EQ(outcome.status, 0) << outcome.all();
    }
    EXPECT_EQ(filesBelow(dir.file("in")), (std::set<std::string>{"x/a.mid", "wav/x/a.wav"}));
}

// A folder or a dangling link in an output's place is no earlier output: a resume fails
// the input, saying so, rather than converting it to fail at the end.
TEST(SonbrookConvertCollection, WhatIsNoOutputInAnOutputsPlaceFailsTheInput)
{
    TempDir dir;
    const auto a = song(dir, "in/a.mid"), b = song(dir, "in/b.mid");
    fs::create_directories(dir.file("out/a.wav"));
    fs::create_symlink(dir.file("gone.wav"), dir.file("out/b.wav"));
    const Outcome run = convert("-r 8000 --soundfont " + std::string(kSmallFont) + " --tree " + dir.file("in") + " -o "
                                + dir.file("out") + " --skip-existing " + a + " " + b);
    EXPECT_EQ(run.status, 1) << run.all();
    for (const std::string& input : {a, b})
        EXPECT_NE(run.err.find(input + ": a folder or a link that is no output holds the output's name"),
                  std::string::npos)
            << run.err;
    EXPECT_TRUE(fs::is_directory(dir.file("out/a.wav")));
    EXPECT_TRUE(fs::is_symlink(dir.file("out/b.wav")));
}

// -n keeps what exists but takes the names of the list, as -y does: x.wav, x_1.wav.
TEST(SonbrookConvertCollection, NoOverwriteGivesInputsSharingANameTheirListNames)
{
    TempDir dir;
    const auto out = dir.file("out");
    fs::create_directory(out);
    const auto a = song(dir, "a/song.mid"), b = song(dir, "b/song.mid");
    const std::string args =
        "-n -j 1 -r 8000 --soundfont " + std::string(kSmallFont) + " -o " + out + " " + a + " " + b;
    const Outcome first = convert(args);
    EXPECT_EQ(first.status, 0) << first.all();
    EXPECT_EQ(first.out, out + "/song.wav\n" + out + "/song_1.wav\n");
    const Outcome again = convert(args);
    EXPECT_EQ(again.status, 1) << again.all();
    EXPECT_EQ(filesBelow(out), (std::set<std::string>{"song.wav", "song_1.wav"}));
}
