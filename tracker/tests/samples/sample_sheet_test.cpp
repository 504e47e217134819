// The sample sheet of kestrin-track --samples: what it holds, and every refusal naming its row
// and column before anything is analysed.
#include "sample_sheet.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrin::batch {
namespace {

using kestrin::testing::TempDir;
using kestrin::testing::writeFile;

// A folder with the videos a.avi, b.avi, c.avi and d.avi (their content is not looked at) and
// the folder sub/.
struct SheetFolder {
    // The member is built before the constructor's body runs, so the body can already write into
    // the folder. The folder has to outlive each read, because the sheet's video names are checked
    // against the files in it.
    TempDir dir;
    // The checks here are EXPECT and not ASSERT, since a fatal GoogleTest assertion returns from
    // its function and does not compile in a constructor.
    SheetFolder() {
        for (const char* name : {"a.avi", "b.avi", "c.avi", "d.avi"})
            EXPECT_TRUE(writeFile(dir.file(name), "video"));
        // An existing folder lets the cases tell "a folder, not a file" from "no such file".
        std::filesystem::create_directories(dir.file("sub"));
    }
    // Hands over the temporary folder as the sheet's own folder, which is what lets the sheets
    // below name their videos as plain a.avi.
    std::optional<std::vector<SheetSample>> read(const std::string& text,
                                                 std::vector<SheetRefusal>* refusals) const {
        return readSampleSheet(text, dir.path(), refusals);
    }
};

TEST(SampleSheet, RowsOfOneSampleAreItsFieldsWithTheirOwnSettings) {
    const SheetFolder folder;
    std::vector<SheetRefusal> refusals;
    // The byte order mark must not become part of the name sample_id, nor the carriage return part
    // of the last column, method. The semicolon splits one cell into two videos and the space
    // after it is dropped, while the quoted note keeps its comma. The hex escape before sample_id
    // ends only because s is no hex digit; a first column starting with a to f would be swallowed
    // into it.
    const auto samples = folder.read(
        "\xEF\xBB\xBFsample_id,video,dilution,semen_volume_ml,chamber_depth_um,collected,"
        "abstinence_days,operator,notes,grid,depth,threshold,method\r\n"
        "S1,a.avi; b.avi,2,,20,2026-12-31T09:30,3,ann,\"watery, pale\",,,30,\r\n"
        "S2," +
            folder.dir.file("c.avi") +
            ",,,,,,,,100,12.5,,Precise\r\n"
            "S1,d.avi,,3.5,,,,,,,,,\r\n",
        &refusals);
    ASSERT_TRUE(samples) << (refusals.empty() ? "" : describe(refusals[0]));
    // Three rows make two samples, in the order in which their ids first appear. The second S1 row
    // comes after S2, so the rows of a sample need not be adjacent.
    ASSERT_EQ(samples->size(), 2u);
    const SheetSample& s1 = (*samples)[0];
    EXPECT_EQ(s1.data.id, "S1");
    EXPECT_EQ(s1.data.dilution, 2.0);
    EXPECT_EQ(s1.data.semenVolumeMl, 3.5); // from its later row
    EXPECT_EQ(s1.data.collected, "2026-12-31T09:30");
    EXPECT_EQ(s1.data.abstinenceDays, 3.0);
    EXPECT_EQ(s1.data.operatorName, "ann");
    EXPECT_EQ(s1.data.notes, "watery, pale");
    // Two fields come from the semicolon list in row 2 and one from row 4, in sheet order.
    ASSERT_EQ(s1.fields.size(), 3u);
    EXPECT_EQ(s1.fields[0].video, folder.dir.file("a.avi")); // from the sheet's folder
    EXPECT_EQ(s1.fields[1].video, folder.dir.file("b.avi"));
    EXPECT_EQ(s1.fields[2].video, folder.dir.file("d.avi"));
    // Rows count from 1 and the header is row 1, so the first row of data is row 2.
    EXPECT_EQ(s1.fields[0].row, 2);
    EXPECT_EQ(s1.fields[2].row, 4);
    // A threshold belongs to the fields of its own row: row 2 gives 30 to its videos, while the
    // blank cell in row 4 leaves d.avi without one. The chamber's depth below is different: it
    // stands in row 2 only and still reaches d.avi.
    EXPECT_EQ(s1.fields[0].threshold, 30);
    EXPECT_FALSE(s1.fields[2].threshold);
    for (const SheetField& f : s1.fields) // the chamber's depth is every field's
        EXPECT_EQ(f.depth, 20.0);
    const SheetSample& s2 = (*samples)[1];
    ASSERT_EQ(s2.fields.size(), 1u);
    EXPECT_EQ(s2.fields[0].grid, 100);
    EXPECT_EQ(s2.fields[0].depth, 12.5);
    // The sheet writes Precise with a capital, so the match does not depend on the case of that
    // letter.
    EXPECT_EQ(s2.fields[0].method, MeasurementMethod::Precise);
    // A blank cell stays unset and is not turned into a number such as 0 or 1.
    EXPECT_FALSE(s2.data.dilution);
}

TEST(SampleSheet, CollectedIsAnIsoDateTime) {
    const SheetFolder folder;
    // Nearly every refused text breaks one rule of an accepted one: hour 24 and minute 60 are out
    // of range, a decimal point needs digits after it, nothing may follow the Z, and an offset
    // needs two hour digits, so +01:00 passes and +1:00 does not.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"2026-12-31", true},
                 {"2026-12-31T08:40", true},
                 {"2026-12-31T08:40:05", true},
                 {"2026-12-31T08:40:05.25Z", true},
                 {"2026-12-31T08:40+01:00", true},
                 {"2026-12-31T", false},
                 {"2026-12-31 08:40", false},
                 {"2026-12-31T24:00", false},
                 {"2026-12-31T08:60", false},
                 {"2026-12-31T08:40:05.", false},
                 {"2026-12-31T08:40Zx", false},
                 {"2026-1-31", false},
                 {"2026-12-00", false},
                 {"2026-12-31T08:40+1:00", false}};
    for (const auto& c : cases) {
        std::vector<SheetRefusal> refusals;
        const auto samples = folder.read(
            std::string("sample_id,video,collected\nS1,a.avi,") + c.text + "\n", &refusals);
        EXPECT_EQ(samples.has_value(), c.accepted) << c.text;
        // The date is kept exactly as typed, without adding seconds or converting the zone.
        if (samples) {
            EXPECT_EQ((*samples)[0].data.collected, c.text);
        }
    }
}

struct RefusalCase {
    // Used only to name the case when it fails.
    const char* what;
    const char* sheet; // after the header "sample_id,video,dilution,semen_volume_ml" unless it
                       // starts with "!": then it is the whole sheet
    const char* refusal;
};

// Each expected text is searched for as a part of the refusals, so a short one such as "row 2,
// column depth" leaves the rest of the wording free. Rows without "!" stand under a header of four
// columns and need three commas, or they are refused for their length, as "S1,a.avi" is with 2
// fields against 4. The case with ./a.avi shows that two spellings of one file count as the same
// field.
const RefusalCase kRefusals[] = {
    {"unknown column", "!sample_id,video,colour\nS1,a.avi,red\n",
     "row 1, column colour: unknown column"},
    {"column twice", "!sample_id,video,video\nS1,a.avi,b.avi\n",
     "row 1, column video: the column is given twice"},
    {"no video column", "!sample_id,notes\nS1,x\n", "row 1, column video: the column is missing"},
    {"no rows", "!sample_id,video\n", "row 1: the sheet has no rows"},
    {"empty sheet", "!", "row 1: the sheet is empty"},
    {"missing video", "S1,nope.avi,,\n", "row 2, column video: nope.avi: no such file"},
    {"a folder as video", "S1,sub,,\n", "row 2, column video: sub: a folder, not a file"},
    {"no video", "S1,,,\n", "row 2, column video: no video"},
    {"field twice in two rows", "S1,a.avi,,\nS2,b.avi;./a.avi,,\n",
     "row 3, column video: ./a.avi is already a field in row 2"},
    {"field twice in a row", "S1,a.avi;a.avi,,\n",
     "row 2, column video: a.avi is already a field in row 2"},
    {"dilution not a number", "S1,a.avi,two,\n", "row 2, column dilution: 'two' is not"},
    {"dilution below 1", "S1,a.avi,0.5,\n", "row 2, column dilution: '0.5' is not a dilution"},
    {"dilution not finite", "S1,a.avi,inf,\n", "row 2, column dilution"},
    {"negative volume", "S1,a.avi,,-1\n", "row 2, column semen_volume_ml: '-1' is not"},
    {"volume with a unit", "S1,a.avi,,3 mL\n", "row 2, column semen_volume_ml: '3 mL' is not"},
    {"grid not whole", "!sample_id,video,grid\nS1,a.avi,12.5\n", "row 2, column grid: '12.5'"},
    {"threshold out of range", "!sample_id,video,threshold\nS1,a.avi,200\n",
     "row 2, column threshold: '200' is not a whole number from 5 to 100"},
    {"depth out of range", "!sample_id,video,depth\nS1,a.avi,0\n", "row 2, column depth"},
    {"unknown method", "!sample_id,video,method\nS1,a.avi,fast\n",
     "row 2, column method: 'fast' is neither standard nor precise"},
    {"bad date-time", "!sample_id,video,collected\nS1,a.avi,31/12/2026\n",
     "row 2, column collected: '31/12/2026' is not an ISO 8601 date-time"},
    {"impossible month", "!sample_id,video,collected\nS1,a.avi,2026-13-01\n",
     "row 2, column collected"},
    {"negative abstinence", "!sample_id,video,abstinence_days\nS1,a.avi,-2\n",
     "row 2, column abstinence_days"},
    {"two volumes for one sample", "S1,a.avi,,3\nS1,b.avi,,3.5\n",
     "row 3, column semen_volume_ml: '3.5' differs from '3' given for sample S1 in row 2"},
    {"depth against the chamber's", "!sample_id,video,chamber_depth_um,depth\nS1,a.avi,20,10\n",
     "row 2, column depth: differs from the row's chamber_depth_um"},
    {"no sample_id", ",a.avi,,\n", "row 2, column sample_id: no sample_id"},
    {"sample_id with a slash", "../S1,a.avi,,\n", "row 2, column sample_id: '../S1' cannot name"},
    {"sample_id dot-dot", "..,a.avi,,\n", "row 2, column sample_id: '..' cannot name"},
    {"row too short", "S1,a.avi\n", "row 2: has 2 fields, the header 4"},
    {"unclosed quote", "S1,a.avi,,\"3\n", "the sheet ends inside a quoted field"},
};

TEST(SampleSheet, EachRefusalNamesItsRowAndColumn) {
    const SheetFolder folder;
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.what);
        // Skipping the "!" leaves an empty string for the sheet "!", which is the empty sheet
        // case. Otherwise the header put in front makes the first line of the case row 2.
        const std::string sheet =
            c.sheet[0] == '!' ? std::string(c.sheet + 1)
                              : "sample_id,video,dilution,semen_volume_ml\n" + std::string(c.sheet);
        std::vector<SheetRefusal> refusals;
        EXPECT_FALSE(folder.read(sheet, &refusals));
        // All refusals are joined, so a case still holds when its sheet draws more than one, and a
        // failure prints everything that was reported.
        std::string all;
        for (const SheetRefusal& r : refusals)
            all += describe(r) + "\n";
        EXPECT_NE(all.find(c.refusal), std::string::npos) << all;
    }
}

TEST(SampleSheet, EveryRefusalOfASheetIsListed) {
    const SheetFolder folder;
    std::vector<SheetRefusal> refusals;
    // Three faults in two rows: the missing file and the dilution x in row 2, and the dilution 0
    // in row 3. Reading must go on past the first one, and the refusals come in row order.
    EXPECT_FALSE(folder.read("sample_id,video,dilution\nS1,nope.avi,x\nS2,a.avi,0\n", &refusals));
    // Fatal, because the lines below index up to the third refusal.
    ASSERT_EQ(refusals.size(), 3u);
    EXPECT_EQ(refusals[0].row, 2);
    EXPECT_EQ(refusals[2].row, 3);
}

} // namespace
} // namespace kestrin::batch
