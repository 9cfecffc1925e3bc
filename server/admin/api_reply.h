// The HTTP API's replies: one builder for every command, in the caller's
// format (a flat JSON object, or Name=Value lines joined by CR LF).
//
// A handler collects its fields in a TAPIFields (values already in final
// form: quoted and escaped in JSON mode when they are texts, bare when they
// are numbers or prebuilt arrays), lists through a TAPIList, and finishes
// with APIOkReply; a refusal is APIErrorReply. File slices and cached texts
// have their own reply shapes below. No handler writes reply text itself.
//
// The builders write straight into the reply text (a list's arrays or
// numbered lines are the only second buffer), so a reply of many items costs
// about twice its own size at its peak.
//
// Pure apart from the file reader; a builder is used by one thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TStringList;

// The field list of a success reply, already in the reply's format: the
// reply is built in place, its result line first.
class TAPIFields {
 public:
  explicit TAPIFields(bool JSON);
  bool JSON() const { return json_; }
  bool Empty() const { return count_ == 0; }
  // Appends Name=Value; Value goes through JSONEscape when Quote.
  void Add(std::string_view Name, std::string_view Value, bool Quote);
  // Appends Name=Value where Value is already a JSON literal in JSON mode
  // (or the raw text in text mode): a number, an array.
  void AddRaw(std::string_view Name, std::string_view Value) { Add(Name, Value, false); }
  // Appends members (JSON: ",\"Name\":value"...) or lines (text: each
  // ending in CR LF) already written in the reply's format.
  void AppendFormatted(std::string_view Text);
  // Room for Bytes more.
  void Reserve(size_t Bytes) { body_.reserve(body_.size() + Bytes); }
  // The finished reply; the list is empty afterwards.
  std::string TakeReply();

 private:
  bool json_;
  int count_ = 0;
  std::string body_;
};

// Sets Reply to the error reply carrying Text.
void APIErrorReply(bool JSON, std::string_view Text, std::string& Reply);
// Sets Reply to the success reply carrying Fields (which may be empty).
void APIOkReply(TAPIFields& Fields, std::string& Reply);
// The success reply without fields ("Result=Ok" or {"Result":"Ok"}).
void APIOkReply(bool JSON, std::string& Reply);
// Appends one field (see TAPIFields::Add).
void APIAddField(std::string_view Name, std::string_view Value, bool Quote, TAPIFields& Fields);
// One element of a list field: in JSON mode appended to ArrayText ("," first
// when ArrayText is not empty; escaped when Quote); in text mode the field
// Name=Value (Name already numbered, Value raw) appended to Fields.
void APIAddListValue(std::string& ArrayText, std::string_view Name, std::string_view Value, bool Quote,
                     TAPIFields& Fields);

// The list fields of one reply: a fixed set of attributes, in the command's
// attribute order. In JSON mode each attribute collects one array; in text
// mode each element becomes the line Name<n>=Value, numbered per attribute
// from 1, in the order the elements are added. Finish appends them all after
// the fields added before it (the count), so a count known only at the end
// of the walk still comes first.
class TAPIList {
 public:
  TAPIList(bool JSON, std::vector<std::string> Attributes);
  // The element Value of attribute Index (escaped in JSON mode when Quote).
  void Add(size_t Index, std::string_view Value, bool Quote);
  // The arrays (JSON) or the numbered lines (text) into Fields.
  void Finish(TAPIFields& Fields);

 private:
  bool json_;
  std::vector<std::string> names_;
  std::vector<std::string> arrays_;  // JSON: the elements joined by ","
  std::vector<int> numbers_;         // text: elements so far per attribute
  std::vector<bool> started_;
  std::string lines_;                // text: the numbered lines
};

// Whether the Fields parameter names Attribute: ",list," holds ",name,",
// without case; the list is taken exactly as written (no trimming).
bool APIFieldSelected(std::string_view FieldsParam, std::string_view Attribute);

// A whole number parameter as the slices read it: anything else counts as 0.
long long APIWholeNumber(std::string_view Text);

// The file slice reply of a line file. False (Reply untouched) when the file
// cannot be read. RawJSONLines: the lines are JSON objects and go into the
// JSON array as they are (the callback log). The file is streamed: only the
// slice is kept in memory.
bool APIFileSliceReply(const std::string& Path, std::string_view StartText, std::string_view CountText, bool JSON,
                       bool RawJSONLines, std::string& Reply);

// The slice of Lines (in memory) by the same rule; for tests and for texts
// already loaded.
struct TAPISlice {
  long long Start = 0;
  long long Count = 0;
};
TAPISlice APISliceOf(long long Lines, long long Start, long long Count);

// The names of the files in Folder that begin with Prefix and end with
// Suffix, sorted (byte order); none when the folder cannot be read. Failed,
// when given, tells a folder that exists but could not be listed (a missing
// folder is an empty list: nothing was written there yet).
std::vector<std::string> APIFolderFiles(const std::string& Folder, std::string_view Prefix, std::string_view Suffix,
                                        bool* Failed = nullptr);

// The list of the files Prefix + date + " " + escaped name + ".txt" in
// Folder, sorted: Files, then per file its date (the ten characters after
// Prefix) and its name (the rest after the blank, %XX escapes decoded), as the
// arrays Date and Name or the lines Date<n>, Name<n>. False (and no files
// listed) when the folder exists but could not be listed.
bool APIDatedFileList(const std::string& Folder, std::string_view Prefix, bool JSON, TAPIFields& Fields);

// Whether Text is a date as the day files name it: four digits, "-", two
// digits, "-", two digits (nothing else reaches a file name).
bool APIDateText(std::string_view Text);

// A cached text (a hand, a tournament run): JSON {"Result":"Ok","Data":[one
// string per line]}; text "Result=Ok" CR LF and the text as stored.
void APICachedTextReply(bool JSON, const std::string& Text, std::string& Reply);
