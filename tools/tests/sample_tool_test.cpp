// kestrin-track --sample: three generated fields of one sample, each saved as a single run saves
// it, and the sample's files pooled from them, checked by sums over the fields' own files.
#include "csv_reader.h"
#include "ffmpeg_videos.h"
#include "pdf_pages.h"
#include "small_video.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using kestrin::common::CsvRecord;
using kestrin::common::readCsvRecords;
using namespace kestrin::testing;

// Runs the kestrin-track program on small videos in temporary folders and checks its sample
// features: pooling fields, sample sheets, refusals, merging and PDF pages. A test writes its
// videos, calls track() and parses the resulting tables with table(), or compares raw bytes after
// withoutDate() has blanked the two entries that differ between runs. Expected pooled values are
// computed here from the fields' own files through fieldFiles(), so pooling is checked against
// separate arithmetic. Most sheet tests share SheetRun, whose constructor writes the videos and
// the sheet before the tool starts.
const char* const kFieldSuffixes[] = {
    "Analysis.json", "Input.txt",  "MotilityData.dat", "MotilityResults.xls",
    "Tracking.avi",  "Tracks.csv", "Trajectories.csv", "TrajectoriesMap.bmp"};

// Puts --jobs 2 ahead of the caller's arguments, so a test's list can end in the files the tool
// works on. `args` is taken by value because it is changed here.
ToolRun track(std::vector<std::string> args) {
    args.insert(args.begin(), {"--jobs", "2"});
    return runProgram(builtProgram("kestrin-track"), args);
}

// The analysis record without the moment it was written and the command line that made it.
std::string withoutDate(std::string text) {
    // Blanks the first occurrence of either key. A text without them comes back unchanged, so the
    // same call serves the CSV, AVI and BMP files compared below as well as the JSON.
    for (const std::string key : {"\"date\": ", "\"command_line\": "}) {
        const std::size_t at = text.find(key);
        // Erases from just behind the key up to the newline, which stays. The key itself is kept,
        // so a record that lacks it still differs from one that has it. When no newline follows,
        // the count runs past the end and erase() stops at the end of the text.
        if (at != std::string::npos)
            text.erase(at + key.size(), text.find('\n', at) - at - key.size());
    }
    return text;
}

// Each record of a CSV file by the header's names.
std::vector<std::map<std::string, std::string>> table(const std::string& text) {
    // The first record supplies the column names, so data starts at index 1. An empty text has no
    // records; the loop then does not run and the header is not touched.
    const std::vector<CsvRecord> records = readCsvRecords(text);
    std::vector<std::map<std::string, std::string>> rows;
    for (std::size_t r = 1; r < records.size(); ++r) {
        // EXPECT and not ASSERT, because a fatal assertion can stand only in a function returning
        // void. The test fails here but goes on with the row.
        EXPECT_EQ(records[r].fields.size(), records[0].fields.size());
        std::map<std::string, std::string> row;
        // Stops at the shorter of header and record, so a ragged record is not read past its end.
        // A column left out this way makes a later at() throw, which fails the test.
        for (std::size_t i = 0; i < records[0].fields.size() && i < records[r].fields.size(); ++i)
            row[records[0].fields[i]] = records[r].fields[i];
        rows.push_back(row);
    }
    return rows;
}

// Throws when the text does not begin with a number, so a cell holding NA cannot pass for zero.
double number(const std::string& text) {
    return std::stod(text);
}

// Formats an expected value as the table prints it, so cells can be compared as text: 100.0 * 20 /
// 60 with two decimals gives "33.33". The comparison therefore checks the number of decimals too.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// What one field's own files say: its track classes and categories, volume and concentration.
struct FieldFiles {
    int tracks = 0;
    std::map<std::string, int> classes;    // Static, Low, Mid, Rapid
    std::map<std::string, int> categories; // rapid_progressive, ...
    // Tracks whose STR is at least 80, counted from the rows because the pooled table has a
    // percentage for them.
    int str80 = 0;
    double volume = 0;        // nL
    double concentration = 0; // M/mL
};

// Reads the counts from the rows of Tracks.csv, and the volume and concentration from
// Analysis.json. `base` is the folder plus the video's name with its extension, such as
// sample/f1.avi, to which the suffix is appended directly.
FieldFiles fieldFiles(const std::string& base) {
    FieldFiles f;
    for (const auto& row : table(readFile(base + "Tracks.csv"))) {
        ++f.tracks;
        ++f.classes[row.at("class")];
        ++f.categories[row.at("who_category")];
        // The limit is inclusive: a track with STR 80.0 counts, one with 79.9 does not.
        f.str80 += number(row.at("STR")) >= 80.0 ? 1 : 0;
    }
    const QJsonObject record =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(base + "Analysis.json")))
            .object();
    // A missing key reads as 0 in Qt's JSON classes. A zero volume would then show up later as a
    // pooled concentration that does not match.
    f.volume = record["calibration"].toObject()["field_volume_nl"].toDouble();
    f.concentration = record["results"].toObject()["concentration_m_per_ml"].toDouble();
    // Ties the two files together: the record's track count must be the number of rows just
    // counted, or the sums taken from both would describe different sets.
    EXPECT_EQ(record["results"].toObject()["tracks"].toInt(), f.tracks);
    return f;
}

TEST(SampleTool, ThreeFieldsArePooledFromTheirOwnFilesWhichStayAsASingleRunWritesThem) {
    TempDir dir;
    std::vector<std::string> videos;
    for (int seed = 1; seed <= 3; ++seed) {
        videos.push_back(dir.file("fields/f" + std::to_string(seed) + ".avi"));
        // The cell counts are 8 + 6 * seed, that is 14, 20 and 26, which add up to the 60 tracks
        // required further down. Changing the sizes, counts or seeds means working out the
        // interval's reference factors again.
        ASSERT_TRUE(writeSmallVideo(videos.back(), 640, 480, 40, 8 + 6 * seed, seed));
    }
    std::vector<std::string> args = {"--sample",         "S1",        "--output",
                                     dir.file("sample"), "--summary", dir.file("summary.csv")};
    // The videos go last and in seed order. The field rows of the sample's table are expected in
    // this same order.
    args.insert(args.end(), videos.begin(), videos.end());
    const ToolRun run = track(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<FieldFiles> fields;
    for (const std::string& video : videos) {
        const std::string name = fs::path(video).filename().string();
        // Analyses the same video without --sample. The three runs can share one output folder
        // because their files begin with different video names.
        const ToolRun alone =
            track({"--output", dir.file("alone"), "--summary", dir.file("alone.csv"), video});
        ASSERT_EQ(alone.exitCode, 0) << alone.err;
        for (const char* suffix : kFieldSuffixes) {
            SCOPED_TRACE(name + suffix);
            const std::string pooledRun = readFile(dir.file("sample/" + name + suffix));
            // Without this check two missing or empty files could compare as equal and the test
            // would prove nothing.
            ASSERT_FALSE(pooledRun.empty());
            // Comparing inside EXPECT_TRUE reports a plain false on a mismatch. EXPECT_EQ would
            // print both contents, which for the AVI and BMP files are binary.
            EXPECT_TRUE(withoutDate(pooledRun) ==
                        withoutDate(readFile(dir.file("alone/" + name + suffix))));
        }
        fields.push_back(fieldFiles(dir.file("sample/" + name)));
    }

    // The hand-worked sums over the fields' own files.
    int n = 0, str80 = 0;
    double cells = 0, volume = 0;
    std::map<std::string, int> classes, categories;
    std::string perField;
    for (const FieldFiles& f : fields) {
        n += f.tracks;
        str80 += f.str80;
        // One M/mL is a million cells in a million nL, so M/mL times nL is a number of cells: 2
        // M/mL in 5 nL is 10 cells. Adding cells and volumes apart weights a field by its volume.
        cells += f.concentration * f.volume;
        volume += f.volume;
        for (const auto& [name, count] : f.classes)
            classes[name] += count;
        for (const auto& [name, count] : f.categories)
            categories[name] += count;
        // Builds the list expected in cells_per_field, in field order with semicolons between: 14,
        // 20 and 26 tracks give "14;20;26".
        perField += (perField.empty() ? "" : ";") + std::to_string(f.tracks);
    }
    ASSERT_EQ(n, 60); // the interval's reference below is for 60 cells

    const auto rows = table(readFile(dir.file("sample/S1Sample.csv")));
    // Three field rows and, after them, the pooled row at index 3.
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[k].at("row"), "field");
        // The field column holds the path as it was given on the command line, not just the file
        // name.
        EXPECT_EQ(rows[k].at("field"), videos[k]);
        EXPECT_EQ(rows[k].at("tracks"), std::to_string(fields[k].tracks));
        EXPECT_EQ(rows[k].at("concentration_M_per_mL"), fixed(fields[k].concentration, 4));
    }
    const auto& pooled = rows[3];
    EXPECT_EQ(pooled.at("row"), "pooled");
    EXPECT_EQ(pooled.at("fields"), "3");
    EXPECT_EQ(pooled.at("cells_per_field"), perField);
    EXPECT_EQ(pooled.at("tracks"), "60");
    const std::pair<const char*, const char*> classColumns[] = {
        {"static", "Static"}, {"low", "Low"}, {"mid", "Mid"}, {"rapid", "Rapid"}};
    for (const auto& [column, name] : classColumns) {
        // Indexing the map adds a zero for a class that no track had, so the table is then
        // expected to show "0" and "0.00" and not an empty cell.
        EXPECT_EQ(pooled.at(column), std::to_string(classes[name])) << column;
        EXPECT_EQ(pooled.at(std::string(column) + "_pct"), fixed(100.0 * classes[name] / n, 2));
    }
    // Motile by class is everything but Static. It is computed from the summed counts, since
    // adding three rounded percentages could differ in the last digit.
    EXPECT_EQ(pooled.at("class_motile_pct"),
              fixed(100.0 * (classes["Low"] + classes["Mid"] + classes["Rapid"]) / n, 2));
    EXPECT_EQ(pooled.at("str80_progressive_pct"), fixed(100.0 * str80 / n, 2));
    for (const char* category :
         {"rapid_progressive", "slow_progressive", "non_progressive", "immotile"}) {
        EXPECT_EQ(pooled.at(std::string("who_") + category), std::to_string(categories[category]));
        EXPECT_EQ(pooled.at(std::string("who_") + category + "_pct"),
                  fixed(100.0 * categories[category] / n, 2));
    }
    // Rapid and slow together are the progressive tracks; total motility adds the non-progressive
    // ones, which leaves out the immotile.
    const int progressive = categories["rapid_progressive"] + categories["slow_progressive"];
    EXPECT_EQ(pooled.at("who_progressive_pct"), fixed(100.0 * progressive / n, 2));
    EXPECT_EQ(pooled.at("who_total_motility_pct"),
              fixed(100.0 * (progressive + categories["non_progressive"]) / n, 2));
    EXPECT_NEAR(number(pooled.at("volume_nl")), volume, 1e-4);
    // The total number of cells over the total volume. This equals the plain mean of the three
    // concentrations only when the volumes are equal.
    const double concentration = cells / volume;
    EXPECT_NEAR(number(pooled.at("concentration_M_per_mL")), concentration, 2e-4);
    // poisson.test(60)$conf.int = 45.78632, 77.23189: the Poisson tail sums solved by bisection
    // in 60-digit decimals (/usr/bin/python3, decimal module), which is what R inverts.
    EXPECT_NEAR(number(pooled.at("concentration_low_M_per_mL")), concentration * 45.78632095 / 60,
                2e-4);
    EXPECT_NEAR(number(pooled.at("concentration_high_M_per_mL")), concentration * 77.23189341 / 60,
                2e-4);
    // Three fields of one volume: chi-square of the tracks against a third of them each, its
    // survival at 2 degrees of freedom exp(-x / 2).
    double chiSquare = 0;
    // With 14, 20 and 26 tracks the expected count is 20, so the sum is 36/20 + 0 + 36/20 = 3.6
    // and p is exp(-1.8) = 0.1653.
    for (const FieldFiles& f : fields)
        chiSquare += (f.tracks - n / 3.0) * (f.tracks - n / 3.0) / (n / 3.0);
    EXPECT_EQ(pooled.at("agreement_test"), "poisson_dispersion");
    EXPECT_EQ(pooled.at("agreement_chi_square"), fixed(chiSquare, 4));
    EXPECT_EQ(pooled.at("agreement_p"), fixed(std::exp(-chiSquare / 2), 4));
    // The fields disagree below p = 0.05, so the 0.1653 of the example above gives "yes".
    EXPECT_EQ(pooled.at("fields_agree"), std::exp(-chiSquare / 2) < 0.05 ? "no" : "yes");
    EXPECT_NE(pooled.at("warnings").find("Only 60 cells were assessed"), std::string::npos);

    const QJsonObject json =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(readFile(dir.file("sample/S1Sample.json"))))
            .object();
    EXPECT_EQ(json["sample_id"].toString(), "S1");
    EXPECT_EQ(json["pooled"].toObject()["tracks"].toInt(), 60);
    EXPECT_EQ(json["fields"].toArray().size(), 3);
    // No --reference-limits file was given, so the record must state the built-in lower limit for
    // the semen volume.
    EXPECT_EQ(json["reference_limits"].toObject()["semen_volume_ml"].toDouble(), 1.4);
}

TEST(SampleTool, AFieldThatFailsLeavesTheSampleUnpooledAndTheRunFailed) {
    TempDir dir;
    const std::string good = dir.file("good.avi");
    ASSERT_TRUE(writeSmallVideo(good, 240, 180, 20, 4, 1));
    const std::string broken = dir.file("broken.avi");
    // The file exists but holds no video, so the failure comes from reading the field and not from
    // a check that the path is there.
    ASSERT_TRUE(writeFile(broken, "not a video"));
    const ToolRun run = track({"--sample", "S2", "--summary", dir.file("s.csv"), good, broken});
    // Exit code 1 stands for a run that started and failed; the refusals tested below end with 2.
    // One good field is not enough to get a pooled table.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("sample S2: not pooled"), std::string::npos) << run.err;
    EXPECT_FALSE(fileExists(dir.file("S2Sample.csv")));
}

TEST(SampleTool, CommandLineSampleRefusalsComeBeforeAnyAnalysis) {
    TempDir dir;
    const std::string video = dir.file("v.avi");
    ASSERT_TRUE(writeSmallVideo(video, 240, 180, 20, 4, 1));
    const std::string sheet = dir.file("sheet.csv");
    ASSERT_TRUE(writeFile(sheet, "sample_id,video\nS,v.avi\n"));
    const std::string refusedSheet = dir.file("refused.csv");
    // The sheet is well formed, but the video it names does not exist, so a refusal can come only
    // from checking the paths.
    ASSERT_TRUE(writeFile(refusedSheet, "sample_id,video\nS,gone.avi\n"));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    // A case pairs a command line with a piece of the message it must give. Row numbers count the
    // header, so the first data row is row 2. The 300-letter name goes over the 255 bytes that
    // common Linux file systems allow for a file name. The --json case asks for a path that is
    // also the sample's own table, SSample.csv.
    const Case cases[] = {
        {"a name with a slash", {"--sample", "a/b", video}, "cannot name the sample's files"},
        {"a missing field", {"--sample", "S", video, dir.file("missing.avi")}, "missing.avi"},
        {"one field twice", {"--sample", "S", video, video}, "given twice"},
        {"a sample the sheet does not hold",
         {"--sample", "S2", "--samples", sheet},
         "--sample S2: " + sheet + " has no such sample"},
        {"a listing of one sample",
         {"--sample", "S", "--samples", "--list-samples", sheet},
         "--list-samples lists every sample"},
        {"with a merge", {"--sample", "S", "--merge", video}, "--merge does not go with"},
        {"a listing without a sheet", {"--list-samples", video}, "--list-samples"},
        {"a listing of a refused sheet",
         {"--samples", "--list-samples", refusedSheet},
         "row 2, column video: gone.avi: no such file"},
        {"a samples table without a sheet", {"--samples-csv", "t.csv", video}, "--samples-csv"},
        {"a missing sheet", {"--samples", dir.file("none.csv")}, "none.csv: no such file"},
        {"a name too long for a file", {"--sample", std::string(300, 'S'), video}, "cannot write"},
        {"the sample's file is the summary",
         {"--sample", "S", "--json", dir.file("SSample.csv"), video},
         "cannot write"},
        {"two sheets", {"--samples", video, video}, "--samples takes one sample sheet"},
        {"bad limits", {"--sample", "S", "--reference-limits", video, video}, "--reference-limits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        // Goes in front so that the case's own arguments keep their order and their place at the
        // end.
        args.insert(args.begin(), {"--summary", dir.file("s.csv")});
        const ToolRun run = track(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Without --output the tracks table would be written beside the video, so its absence
        // shows that no analysis took place. The cases share one folder, so a file left by one
        // would fail the later ones too.
        EXPECT_FALSE(fileExists(video + "Tracks.csv"));
    }
}

// Three samples of three fields each, in a sheet beside their videos.
struct SheetRun {
    TempDir dir;
    std::vector<std::string> videos; // relative to the sheet's folder
    // Uses EXPECT because a fatal assertion cannot return from a constructor. The cell counts
    // repeat as 3, 4 and 5 while the seeds run from 1 to 9, so no two videos are made from the
    // same options.
    SheetRun() {
        for (int k = 0; k < 9; ++k) {
            videos.push_back("fields/v" + std::to_string(k) + ".avi");
            EXPECT_TRUE(writeSmallVideo(dir.file("sheet/" + videos.back()), 240, 180, 20, 3 + k % 3,
                                        static_cast<std::uint64_t>(k + 1)));
        }
        // S1 and S2 are each spread over two rows that alternate, so a sample has to be collected
        // by its id and not by neighbouring rows. The operator holds a quoted comma, S2 gets its
        // volume in its second row, v2 alone has a threshold, and S3 leaves all optional cells
        // empty.
        const std::string sheet = "sample_id,video,dilution,semen_volume_ml,operator,threshold\n"
                                  "S1," +
                                  videos[0] + ";" + videos[1] +
                                  ",2,3,\"Ann, B.\",\n"
                                  "S2," +
                                  videos[3] +
                                  ",,,,\n"
                                  "S1," +
                                  videos[2] +
                                  ",,,,30\n"
                                  "S2," +
                                  videos[4] + ";" + videos[5] +
                                  ",1,0.5,,\n"
                                  "S3," +
                                  videos[6] + ";" + videos[7] + ";" + videos[8] + ",,,,\n";
        EXPECT_TRUE(writeFile(dir.file("sheet/sheet.csv"), sheet));
    }
    // Resolves a name against the sheet's folder, where files land without --output. dir.file() is
    // for paths outside it.
    std::string file(const std::string& name) const { return dir.file("sheet/" + name); }
};

// The line of `text` that starts with `prefix`.
std::string lineStarting(const std::string& text, const std::string& prefix) {
    // The newline in front of the prefix ties the match to the start of a line. It also means the
    // first line of the text, the header, cannot match.
    const std::size_t at = text.find("\n" + prefix);
    if (at == std::string::npos)
        return {};
    // The line starts one past the newline found and ends before the next. In "h\npooled,x\n" the
    // newlines are at 1 and 10, so 10 - 1 - 1 = 8 characters are taken. A last line without a
    // newline runs to the end.
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(SampleSheetTool, EachSampleIsPooledAndSamplesCsvHasItsPooledRowInSheetOrder) {
    const SheetRun sheet;
    // No --output here, so samples.csv and the sample files are read back from the sheet's folder.
    const ToolRun run =
        track({"--samples", sheet.file("sheet.csv"), "--summary", sheet.dir.file("s.csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string samples = readFile(sheet.file("samples.csv"));
    const auto rows = table(samples);
    ASSERT_EQ(rows.size(), 3u);
    // Order of first appearance in the sheet, although S1 has another row after S2's first.
    const char* ids[] = {"S1", "S2", "S3"};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[k].at("sample_id"), ids[k]);
        EXPECT_EQ(rows[k].at("fields"), "3");
        // The sample's own pooled row, without its two leading columns.
        const std::string own = readFile(sheet.file(std::string(ids[k]) + "Sample.csv"));
        const std::string pooled = lineStarting(own, "pooled,all,");
        ASSERT_FALSE(pooled.empty());
        // The prefix "pooled,all," is 11 characters long. What follows it must be a complete line
        // of samples.csv, which the newlines on both sides enforce.
        EXPECT_NE(samples.find("\n" + pooled.substr(11) + "\n"), std::string::npos) << ids[k];
    }
    const auto& s1 = rows[0];
    EXPECT_EQ(s1.at("operator"), "Ann, B.");
    // S1 has dilution 2 and volume 3 mL, so the undiluted concentration is twice the measured one
    // and the total number three times that. The tolerance allows for the rounding of the printed
    // factors.
    const double undiluted = number(s1.at("undiluted_concentration_M_per_mL"));
    EXPECT_NEAR(undiluted, 2 * number(s1.at("concentration_M_per_mL")), 1e-3);
    EXPECT_NEAR(number(s1.at("total_number_M")), 3 * undiluted, 1e-3);
    // The motile share counts rapid, slow and non-progressive tracks. The total number times this
    // share must be the total motile number.
    const double motile = number(s1.at("who_rapid_progressive")) +
                          number(s1.at("who_slow_progressive")) +
                          number(s1.at("who_non_progressive"));
    EXPECT_NEAR(number(s1.at("total_motile_M")),
                number(s1.at("total_number_M")) * motile / number(s1.at("tracks")), 1e-3);
    EXPECT_EQ(s1.at("semen_volume_vs_reference"), "within the reference range");
    EXPECT_EQ(rows[1].at("semen_volume_vs_reference"), "below the reference range"); // 0.5 mL
    // S3 has no semen volume, so a total cannot be worked out and the cell reads NA, not 0.
    EXPECT_EQ(rows[2].at("total_number_M"), "NA");
    EXPECT_EQ(rows[2].at("semen_volume_vs_reference"), "NA");

    // The row's threshold is that field's, and its files are those of a run with it.
    const ToolRun alone =
        track({"--threshold", "30", "--output", sheet.dir.file("alone"), "--summary",
               sheet.dir.file("a.csv"), sheet.file(sheet.videos[2])});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    for (const char* suffix : kFieldSuffixes)
        EXPECT_TRUE(withoutDate(readFile(sheet.file(sheet.videos[2] + suffix))) ==
                    withoutDate(readFile(sheet.dir.file("alone/v2.avi") + suffix)))
            << suffix;
    // The threshold of 30 stands in the row of v2 alone. v0 belongs to the same sample but must
    // have been analysed with the default of 20.
    EXPECT_NE(readFile(sheet.file(sheet.videos[2] + "Analysis.json")).find("\"threshold\": 30"),
              std::string::npos);
    EXPECT_NE(readFile(sheet.file(sheet.videos[0] + "Analysis.json")).find("\"threshold\": 20"),
              std::string::npos);
}

// One run a sample (as one cluster task each), merged against the sheet: the whole sheet's
// samples.csv, byte for byte, and each run's files those of the run over the whole sheet.
TEST(SampleSheetTool, OneRunASampleMergedAgainstTheSheetIsTheRunOverTheWholeSheet) {
    const SheetRun sheet;
    const std::string sheetCsv = sheet.file("sheet.csv");
    const ToolRun whole = track({"--samples", sheetCsv, "--output", sheet.dir.file("whole"),
                                 "--summary", sheet.dir.file("whole.csv")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    // The listing goes to standard output, one id on a line and nothing else, so a script can
    // start one task for each line.
    const ToolRun list = track({"--samples", "--list-samples", sheetCsv});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "S1\nS2\nS3\n");
    const std::string tasks = sheet.dir.file("tasks");
    const auto rows = [&](const std::string& id) { return sheet.dir.file("rows/" + id + ".csv"); };
    // The three runs write into one `tasks` folder as parallel tasks would, but each has its own
    // summary and its own one-sample table for the merge.
    for (const std::string id : {"S1", "S2", "S3"}) {
        const ToolRun task =
            track({"--samples", sheetCsv, "--sample", id, "--output", tasks, "--summary",
                   sheet.dir.file("fields-" + id + ".csv"), "--samples-csv", rows(id)});
        ASSERT_EQ(task.exitCode, 0) << task.err;
        EXPECT_TRUE(fileExists(tasks + "/" + id + "Sample.json")) << id;
        // This can be checked only straight after S1's run, since S2's run later writes v3's files
        // into the same folder.
        if (id == "S1") { // S2's fields are not analysed with S1
            EXPECT_FALSE(fileExists(tasks + "/v3.aviTracks.csv"));
        }
    }
    // Compared without withoutDate(): a sample's files must not depend on when or by which command
    // they were made.
    for (const std::string id : {"S1", "S2", "S3"})
        for (const char* suffix : {"Sample.csv", "Sample.json"})
            EXPECT_EQ(readFile(tasks + "/" + id + suffix),
                      readFile(sheet.dir.file("whole/" + id + suffix)))
                << id << suffix;
    for (std::size_t k = 0; k < sheet.videos.size(); ++k)
        for (const char* suffix : kFieldSuffixes) {
            const std::string name = "/v" + std::to_string(k) + ".avi" + suffix;
            EXPECT_TRUE(withoutDate(readFile(tasks + name)) ==
                        withoutDate(readFile(sheet.dir.file("whole") + name)))
                << name;
        }
    const std::string merged = sheet.dir.file("samples.csv");
    // The tables are given as S3, S1, S2 on purpose. The result can match the whole run only if
    // --expect puts the rows back into the sheet's order.
    const ToolRun merge = track({"--merge", "--samples", rows("S3"), rows("S1"), rows("S2"),
                                 "--expect", sheetCsv, "--summary", merged});
    ASSERT_EQ(merge.exitCode, 0) << merge.err;
    EXPECT_EQ(readFile(merged), readFile(sheet.dir.file("whole/samples.csv")));

    // A sample without its row, or with two, is refused by name and nothing is written.
    ASSERT_TRUE(writeFile(sheet.dir.file("rows/old.csv"), readFile(rows("S1"))));
    struct Case {
        const char* what;
        std::vector<std::string> tables;
        std::string message;
    };
    // S2 first appears in row 3 of the sheet, counting the header as row 1. In the doubled case
    // old.csv is a copy of S1's table, and the message has to name both places.
    const Case cases[] = {
        {"missing",
         {rows("S1"), rows("S3")},
         "sample S2 (row 3 of " + sheetCsv + ") is in no samples table"},
        {"doubled",
         {rows("S1"), rows("S2"), rows("S3"), sheet.dir.file("rows/old.csv")},
         "sample S1 is in the samples tables 2 times: " + rows("S1") + ", " +
             sheet.dir.file("rows/old.csv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--merge", "--samples"};
        args.insert(args.end(), c.tables.begin(), c.tables.end());
        args.insert(args.end(), {"--expect", sheetCsv, "--summary", sheet.dir.file("refused.csv")});
        const ToolRun refused = track(args);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("nothing merged"), std::string::npos) << refused.err;
        EXPECT_FALSE(fileExists(sheet.dir.file("refused.csv")));
    }
}

TEST(SampleSheetTool, OwnReferenceLimitsReplaceTheManuals) {
    const SheetRun sheet;
    // A limit of 1e6 million cells is far above what these small videos can give, so S1 must be
    // judged as below it.
    ASSERT_TRUE(
        writeFile(sheet.dir.file("limits.csv"), "measure,lower_limit\ntotal_number_M,1e6\n"));
    const ToolRun run = track({"--samples", sheet.file("sheet.csv"), "--reference-limits",
                               sheet.dir.file("limits.csv"), "--output", sheet.dir.file("out"),
                               "--summary", sheet.dir.file("s.csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto rows = table(readFile(sheet.dir.file("out/samples.csv")));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("total_number_vs_reference"), "below the reference range");
    // S1 does have a volume of 3 mL. NA shows that the given file replaces the built-in limits as
    // a whole and does not just add to them.
    EXPECT_EQ(rows[0].at("semen_volume_vs_reference"), "NA"); // no limit of the lab's
    EXPECT_EQ(rows[0].at("reference_limits"), sheet.dir.file("limits.csv"));
}

TEST(SampleSheetTool, ARefusedSheetIsNamedByRowAndColumnAndNothingIsAnalysed) {
    const SheetRun sheet;
    // Row 3 repeats the video of row 2, and row 4 has two wrong cells, the dilution "half" and a
    // video that does not exist.
    ASSERT_TRUE(writeFile(sheet.file("bad.csv"), "sample_id,video,dilution\nS1," + sheet.videos[0] +
                                                     ",2\nS1," + sheet.videos[0] +
                                                     ",2\nS2,gone.avi,half\n"));
    const ToolRun run =
        track({"--samples", sheet.file("bad.csv"), "--summary", sheet.dir.file("s.csv")});
    EXPECT_EQ(run.exitCode, 2);
    // One run must report all three problems, so a user can correct the sheet in one go.
    for (const char* refusal :
         {"bad.csv: row 3, column video: fields/v0.avi is already a field in row 2",
          "bad.csv: row 4, column dilution: 'half' is not",
          "bad.csv: row 4, column video: gone.avi: no such file"})
        EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
    // Row 2 is valid by itself, so its video would have been analysed if the sheet were worked
    // through row by row.
    EXPECT_FALSE(fileExists(sheet.file(sheet.videos[0] + "Tracks.csv")));
    EXPECT_FALSE(fileExists(sheet.file("samples.csv")));
}

TEST(SampleTool, PdfAddsTheSamplesPageWithTheNumbersOfItsFiles) {
    TempDir dir;
    std::vector<std::string> videos;
    for (int seed = 1; seed <= 2; ++seed) {
        videos.push_back(dir.file("f" + std::to_string(seed) + ".avi"));
        ASSERT_TRUE(writeSmallVideo(videos.back(), 240, 180, 20, 3 + seed, seed));
    }
    const ToolRun run =
        track({"--sample", "S3", "--pdf", "--summary", dir.file("s.csv"), videos[0], videos[1]});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string pdf = dir.file("S3SampleReport.pdf");
    EXPECT_EQ(pdfPageCount(pdf), 1);
    EXPECT_EQ(pdfPageSize(pdf), "595 x 842 pts (A4)");
    for (const std::string& video : videos) // each field's own report as a single run has it
        EXPECT_EQ(pdfPageCount(video + "Report.pdf"), 1);
    const auto rows = table(readFile(dir.file("S3Sample.csv")));
    ASSERT_EQ(rows.size(), 3u);
    const auto& pooled = rows[2];
    // Two fields are compared by their difference, three by the dispersion test seen earlier. This
    // is fatal because the expected lines below read the columns of the two-field test.
    ASSERT_EQ(pooled.at("agreement_test"), "two_replicates");
    const std::string text = pdfText(pdf);
    // The lines are put together from the CSV cells, so the page has to show the same digits as
    // the table. The literals are wrapped in std::string because the elements of the list must
    // share one type.
    for (const std::string& expected :
         {std::string("Sample S3: 2 fields pooled"),
          "Cells assessed: " + pooled.at("tracks") + " tracks (per field " +
              pooled.at("cells_per_field") + ")",
          "Concentration in the chamber: " + pooled.at("concentration_M_per_mL") + " M/mL (95 % " +
              pooled.at("concentration_low_M_per_mL") + " - " +
              pooled.at("concentration_high_M_per_mL") + ")",
          "Two replicates: difference " + pooled.at("agreement_difference") +
              ", acceptable difference " + pooled.at("agreement_acceptable_difference"),
          "Progressive motility (PR) " + pooled.at("who_progressive_pct") +
              " %: " + pooled.at("progressive_motility_vs_reference") + " (lower limit 30 %)",
          std::string("Total number not known: not judged (lower limit 39 M)"),
          std::string("6th edition (2021)")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n" << text;
}

// The text of the code block that follows `after` in the README.
std::string readmeBlockAfter(const std::string& readme, const std::string& after) {
    const std::size_t at = readme.find(after);
    if (at == std::string::npos)
        return {};
    // The opening fence must have no language name behind it. If it is not found, open + 4 wraps
    // around to 3, but the result of the second search is then dropped by the check on `open`.
    const std::size_t open = readme.find("```\n", at);
    const std::size_t close = readme.find("```\n", open + 4);
    return open == std::string::npos || close == std::string::npos
               ? std::string()
               : readme.substr(open + 4, close - open - 4);
}

TEST(SampleSheetTool, TheReadmesExampleIsWhatTheSheetGives) {
    const std::string readme = readFile(std::string(KESTRIN_SOURCE) + "/README.md");
    const std::string sheetText = readmeBlockAfter(readme, "and entered as one sample:");
    const std::string samplesText = readmeBlockAfter(readme, "gives this `samples.csv`");
    ASSERT_FALSE(sheetText.empty());
    ASSERT_FALSE(samplesText.empty());
    TempDir dir;
    fs::create_directories(dir.file("fields"));
    // Offsets of four crops of 320 x 240 that do not overlap and together cover 640 x 480. FFV1 is
    // lossless, so the fields keep the decoded pixels.
    const char* const corners[] = {"0:0", "320:0", "0:240", "320:240"};
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(transcode(KESTRIN_SAMPLE_VIDEO,
                              dir.file("fields/field" + std::to_string(k + 1) + ".avi"),
                              std::string("-vf crop=320:240:") + corners[k] + " -c:v ffv1"));
    ASSERT_TRUE(writeFile(dir.file("sheet.csv"), sheetText));
    const ToolRun run =
        track({"--samples", dir.file("sheet.csv"), "--summary", dir.file("summary.csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // An exact comparison: a change in a column, a rounding or a default that reaches samples.csv
    // also calls for a new README example.
    EXPECT_EQ(readFile(dir.file("samples.csv")), samplesText)
        << "the README's samples.csv is not what this version writes: run the README's sheet "
           "again and show its samples.csv";
}

TEST(SampleTool, APdfRunWritesTheSameNumbersInACommaLocale) {
    TempDir dir;
    std::vector<std::string> videos;
    for (int seed = 1; seed <= 2; ++seed) {
        videos.push_back(dir.file("f" + std::to_string(seed) + ".avi"));
        ASSERT_TRUE(writeSmallVideo(videos.back(), 240, 180, 20, 3 + seed, seed));
    }
    // de_DE writes 9,3750; compiled into the test's folder, as the machine may have only C.
    ASSERT_EQ(std::system(("localedef -i de_DE -f UTF-8 " + shellQuoted(dir.file("de_DE.UTF-8")) +
                           " >/dev/null 2>&1")
                              .c_str()),
              0)
        << "localedef cannot compile de_DE";
    // Calls runProgram directly because track() does not pass an environment. Apart from the
    // output folder both runs get the same arguments, so differences in their files come from the
    // locale.
    const auto runIn = [&](const std::string& environment, const std::string& out) {
        const ToolRun run =
            runProgram(builtProgram("kestrin-track"),
                       {"--sample", "S", "--pdf", "--output", dir.file(out), "--summary",
                        dir.file(out + "/summary.csv"), videos[0], videos[1]},
                       environment);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    };
    runIn("LC_ALL=C", "c");
    // glibc keeps the search path of a locale it loaded from LOCPATH, which the leak checker
    // of a sanitizer build counts as lost; only that allocation is let through.
    ASSERT_TRUE(writeFile(dir.file("lsan.supp"), "leak:__argz_add_sep\n"));
    // LOCPATH points the C library at the locale compiled above. The double quotes let the shell
    // expand $LSAN_OPTIONS, so options already set are kept and the suppression file is added.
    runIn("LOCPATH=" + shellQuoted(dir.path()) +
              " LC_ALL=de_DE.UTF-8 LSAN_OPTIONS=\"$LSAN_OPTIONS:suppressions=" +
              dir.file("lsan.supp") + "\"",
          "de");
    for (const char* file :
         {"SSample.csv", "SSample.json", "summary.csv", "f1.aviMotilityResults.xls",
          "f1.aviTracks.csv", "f1.aviAnalysis.json"}) {
        const std::string c = readFile(dir.file(std::string("c/") + file));
        ASSERT_FALSE(c.empty()) << file;
        // The date and the command line, which names the output folder, differ between the two
        // runs; everything else has to be equal. A comma in a number would show up here.
        EXPECT_EQ(withoutDate(readFile(dir.file(std::string("de/") + file))), withoutDate(c))
            << file;
    }
}

} // namespace
