#pragma once

#include "core/str.h"

#include <list>
#include <map>

namespace KV50
{

// Every user-visible text of the program, keyed by label. Filled from spreadsheet XML files
// ("strings.xml" and "string*" files of the data folders), then asked for texts with up to five
// arguments substituted.
//
// A text may hold escapes between two "%": "%%" is a "%", "%1%" .. "%5%" an argument and
// "%label%" the raw text of another label. An argument "%%" is a "%", an argument "%label%"
// the raw text of that label.
class TStringTable
{
public:
    TStringTable() = default;

    // Empties the table, then adds the file.
    bool Load(const str& fileName);
    // Adds the file's rows, later labels replacing earlier ones. False when the file cannot be
    // opened or (packed files) cannot be unpacked; a file without rows is true.
    bool AddFile(const str& fileName);
    // The start-up fill: "strings.xml", then every "user:" file and then every "common:" file
    // whose name begins with "string" and contains ".xml", in name order. Answers whether
    // "strings.xml" loaded (label translation is switched on only then).
    bool LoadAll();

    // The label's text with its escapes expanded; "#####" (and a log line) when the label or one
    // of its escapes cannot be resolved. Unused arguments are empty strings.
    str Lookup(const str& label, const str& a1 = str(), const str& a2 = str(), const str& a3 = str(),
               const str& a4 = str(), const str& a5 = str()) const;
    // The same with count arguments; argument n is args[n - 1].
    str LookupWithArgs(const str& label, unsigned count, const str* args) const;

    // Appends the labels handed to a Flash movie: every "FLASH_" label, or when there is none,
    // the old-style "flash<nn>_<nn>" labels.
    void GetFlashStrings(std::list<str>& labels) const;

    // The raw text of a label; false when absent.
    bool Find(const str& label, str& text) const;
    const std::map<str, str>& GetEntries() const { return mTable; }
    int Count() const { return static_cast<int>(mTable.size()); }
    void Clear() { mTable.clear(); }

private:
    void AddRows(const char* text, size_t length);

    std::map<str, str> mTable;
};

} // namespace KV50
