// The big grids' layouts (admin_grids.h).
#include "server/admin/admin_grids.h"

#include <functional>
#include <string_view>

#include "server/admin/admin_data.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

// Turns a grid layout, a JSON array of "name|show|width" items, into parallel lists of names, show
// flags, widths and numeric flags, then into the packet that carries them. The lists are matched
// by index, so whatever adds a column must add to each of them. Saving goes the other way: the
// items are filtered and merged into the user's settings object, whose other usable members are
// kept.
TAdminGridColumns AdminGridConfig(const std::string& Fields, const std::vector<TAdminGridColumn>& Columns) {
  TAdminGridColumns g;
  const TStringList items = JSONArrayToList(Fields, true);
  for (size_t i = 0; i < items.Count(); ++i) {
    const std::string& item = items[i];
    const size_t bar = item.find('|');
    const std::string name = item.substr(0, bar);
    // "Name|Yes|80" gives Yes and 80; "Name|Yes" keeps the width 125, and a bare "Name" leaves the
    // show flag empty as well.
    std::string show, width = "125";
    if (bar != std::string::npos) {
      const size_t bar2 = item.find('|', bar + 1);
      show = item.substr(bar + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar - 1);
      if (bar2 != std::string::npos) width = item.substr(bar2 + 1);
    }
    const bool known = std::any_of(Columns.begin(), Columns.end(), [&](const auto& c) { return c.Name == name; });
    // For a name listed twice the first item wins.
    if (!known || g.Columns.IndexOf(name) >= 0) continue;
    g.Columns.Add(name);
    g.Show.Add(show);
    g.Width.Add(width);
  }
  // Columns the layout doesn't mention go at the end, shown only when readable.
  for (const auto& c : Columns)
    if (g.Columns.IndexOf(c.Name) < 0) {
      g.Columns.Add(c.Name);
      g.Show.Add(c.Readable ? "Yes" : "No");
      g.Width.Add("125");
    }
  // Filled last, when the order is final; names in Columns must be unique, or Num would outgrow
  // the other lists.
  for (size_t i = 0; i < g.Columns.Count(); ++i)
    for (const auto& c : Columns)
      if (c.Name == g.Columns[i]) g.Num.Add(c.Numeric ? "Yes" : "No");
  return g;
}

TStringList AdminGridPacket(const char* Command, const TAdminGridColumns& Grid) {
  TStringList p;
  PacketAddText(p, "Command", Command);
  p.Add("Fields=" + ListToJSONArray(Grid.Columns, true));
  p.Add("Numbers=" + ListToJSONArray(Grid.Num, true));
  p.Add("Show=" + ListToJSONArray(Grid.Show, true));
  TStringList widths;
  // The widths go out as numbers, so the text passes through atoi: "80px" becomes 80, an empty
  // width 0.
  for (size_t i = 0; i < Grid.Width.Count(); ++i) widths.Add(std::to_string(std::atoi(Grid.Width[i].c_str())));
  p.Add("Widths=" + ListToJSONArray(widths, false));
  return p;
}

bool AdminSaveGridFields(const std::string& User, const std::string& Member, const std::string& Fields,
                         const std::function<bool(const std::string& Column)>& Known) {
  // The member is stored as raw JSON: anything but an array would make the
  // whole settings row unreadable, and the layouts with it.
  const std::string_view sent = TrimView(Fields);
  if (sent.size() < 2 || sent.front() != '[' || sent.back() != ']') return false;
  TStringList items = JSONArrayToList(sent, true), kept;
  // Without a Known test every item is kept; otherwise only the name before the first bar is
  // tested.
  for (size_t i = 0; i < items.Count(); ++i)
    if (!Known || Known(items[i].substr(0, items[i].find('|')))) kept.Add(items[i]);
  const std::string array = ListToJSONArray(kept, true);
  TStringList members = JSONToList(AdminData.GetSettings(User), true);
  bool set = false;
  std::string out = "{";
  for (size_t i = 0; i < members.Count(); ++i) {
    const bool mine = members.NameView(i) == Member;
    // A member without a value is what an unchecked save once left (the
    // reader then joins the members after it to it): drop it, so the row is
    // valid JSON again.
    const std::string_view value = TrimView(members.ValueView(i));
    // Only the first character is checked, against those that can open a JSON value.
    const bool broken = value.empty() || std::string_view("[{\"-0123456789tfn").find(value.front()) == std::string_view::npos;
    // A repeat of Member is dropped once the new array is written; its old value needs no check,
    // being replaced.
    if ((mine && set) || (!mine && broken)) continue;
    if (out.size() > 1) out += ',';
    out += JSONEscape(members.NameView(i)) + ":" + (mine ? array : std::string(members.ValueView(i)));
    set = set || mine;
  }
  // Member had no entry yet: with no other members the result is just {"Member":[...]}, without a
  // leading comma.
  if (!set) out += std::string(out.size() > 1 ? "," : "") + JSONEscape(Member) + ":" + array;
  out += "}";
  AdminData.SaveSettings(User, out);
  return true;
}
