// Console sessions for in-process tests: listed in AdminSessions for one
// test (with a user name and, for a profile, its rights) and removed after
// it; Drain takes out every queued text in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/admin/admin_session.h"
#include "shared/string_list.h"

class AdminSessionsTest : public ::testing::Test {
 protected:
  // Rights given: a profile login (its hash account is its own name).
  TAdminSession& Add(const std::string& ID, const std::string& User, const std::vector<std::string>& Rights = {}) {
    AdminSessions().AddKeyObject(ID, new TAdminSession(nullptr, ID, "127.0.0.1", ""));
    ids_.push_back(ID);
    held_.push_back(AdminSessions().GetKeyObject<TAdminSession>(ID));
    TAdminSession& s = *held_.back();
    s.SetUserName(User);
    if (!Rights.empty()) {
      TStringList list;
      for (const auto& r : Rights) list.Add(r);
      s.SetRights(list);
      s.SetHashAccount(User);
    }
    return s;
  }
  void TearDown() override {
    held_.clear();
    for (const auto& id : ids_) AdminSessions().RemoveKey(id);
  }
  static std::vector<std::string> Drain(TAdminSession& S) {
    std::vector<std::string> out;
    while (S.QueueCount() > 0) out.push_back(*S.ReleasePacket());
    return out;
  }

 private:
  std::vector<std::string> ids_;
  std::vector<DVHandle<TAdminSession>> held_;
};
