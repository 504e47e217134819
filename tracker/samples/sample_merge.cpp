/*
 * Joins several samples.csv texts into one. rowsOf parses each table, checks it against the header
 * built from sampleColumns and collects rows and problems; mergeSamplesTables keeps the given
 * order, while mergeSamplesAsSheet groups the rows by sample id and picks them in the sheet's
 * order. The CSV is written only when the list of problems is empty. Rows are handed on as
 * pointers into the vector that rowsOf returned, so it must stay alive and unchanged until the
 * text is built.
 */
#include "sample_merge.h"

#include "csv_field.h"
#include "csv_reader.h"
#include "outside_text.h"
#include "sample_table.h"

#include <map>

namespace kestrin::batch {
namespace {

struct TableRow {
    std::vector<std::string> fields;
    // Points into the caller's SamplesTable, which has to outlive the row.
    const std::string* table; // the file's name
};

std::vector<std::string> headerNames() {
    std::vector<std::string> names;
    for (const SampleColumn& column : sampleColumns())
        names.push_back(column.name);
    return names;
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i)
        line += (i == 0 ? "" : ",") + common::csvField(fields[i]);
    return line + "\n";
}

// Every table's rows, in order; problems for what is no samples.csv.
std::vector<TableRow> rowsOf(const std::vector<SamplesTable>& tables,
                             std::vector<std::string>* problems) {
    const std::vector<std::string> header = headerNames();
    std::vector<TableRow> rows;
    for (const SamplesTable& table : tables) {
        bool unclosed = false;
        const std::vector<common::CsvRecord> records =
            common::readCsvRecords(table.text, &unclosed);
        // The header has to match column for column, because the id is later found by its
        // position. A table that fails this adds one problem and none of its rows.
        if (records.empty() || records[0].fields != header) {
            problems->push_back(table.name + ": does not start with the samples.csv header");
            continue;
        }
        if (unclosed)
            problems->push_back(table.name + ": ends inside a quoted field");
        for (std::size_t r = 1; r < records.size(); ++r) {
            // Leaving out rows of another length lets row.fields[id] be read later without a
            // bounds check.
            if (records[r].fields.size() != header.size()) {
                problems->push_back(table.name + ": line " + std::to_string(records[r].line) +
                                    " is not a samples.csv row");
                continue;
            }
            rows.push_back({records[r].fields, &table.name});
        }
    }
    return rows;
}

std::string tableOf(const std::vector<const TableRow*>& rows) {
    std::string csv = csvLine(headerNames());
    for (const TableRow* row : rows)
        csv += csvLine(row->fields);
    return csv;
}

std::size_t idColumn() {
    const std::vector<std::string> header = headerNames();
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == "sample_id")
            return i;
    return 0;
}

} // namespace

SampleMerge mergeSamplesTables(const std::vector<SamplesTable>& tables) {
    SampleMerge merge;
    const std::vector<TableRow> rows = rowsOf(tables, &merge.problems);
    if (!merge.problems.empty())
        return merge;
    std::vector<const TableRow*> ordered;
    for (const TableRow& row : rows)
        ordered.push_back(&row);
    // With no rows at all the result is still the header line.
    merge.csv = tableOf(ordered);
    return merge;
}

SampleMerge mergeSamplesAsSheet(const std::vector<SamplesTable>& tables,
                                const std::vector<SheetSample>& sheet,
                                const std::string& sheetName) {
    SampleMerge merge;
    const std::vector<TableRow> rows = rowsOf(tables, &merge.problems);
    std::map<std::string, const SheetSample*> inSheet;
    // The keys carry the formula guard because the tables hold ids in that form; a raw id that the
    // guard changes would not be found.
    for (const SheetSample& sample : sheet)
        inSheet.emplace(common::formulaGuarded(sample.data.id), &sample);
    const std::size_t id = idColumn();
    std::map<std::string, std::vector<const TableRow*>> found;
    // A row without a match is reported and the loop goes on, so one call can list the problems of
    // several tables.
    for (const TableRow& row : rows) {
        if (inSheet.count(row.fields[id]) == 0)
            merge.problems.push_back(*row.table + " holds sample " + row.fields[id] + ", which " +
                                     sheetName + " does not hold");
        else
            found[row.fields[id]].push_back(&row);
    }
    std::vector<const TableRow*> ordered;
    // Walking the sheet, not the tables, sets the output order: with A, B in the sheet and B, A in
    // the tables, A is written first.
    for (const SheetSample& sample : sheet) {
        const auto at = found.find(common::formulaGuarded(sample.data.id));
        // 0 stands for a sample without fields, where calling front() would be undefined.
        const int row = sample.fields.empty() ? 0 : sample.fields.front().row;
        if (at == found.end()) {
            merge.problems.push_back("sample " + sample.data.id + " (row " + std::to_string(row) +
                                     " of " + sheetName + ") is in no samples table");
        } else if (at->second.size() > 1) {
            std::string where;
            for (const TableRow* r : at->second)
                where += (where.empty() ? "" : ", ") + *r->table;
            merge.problems.push_back("sample " + sample.data.id + " is in the samples tables " +
                                     std::to_string(at->second.size()) + " times: " + where);
        } else {
            ordered.push_back(at->second.front());
        }
    }
    if (merge.problems.empty())
        merge.csv = tableOf(ordered);
    return merge;
}

} // namespace kestrin::batch
