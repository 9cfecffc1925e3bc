// Proves the sharing rule of DVObject and DVObjectList: a look-up hands out an
// opened object, removal kills it, a killed object is never handed out again
// even while it is still held, and it is freed exactly once, by its last
// holder (or at once by the remover when nobody holds it). Also the key rules:
// unique without regard to case, sorted, renames refused onto a taken key.
#include <gtest/gtest.h>

#include <string>

#include "server/core/dv_object_list.h"

namespace {

struct Tally {
  int made = 0;
  int freed = 0;
};

class Counted : public DVObject {
 public:
  explicit Counted(Tally& t) : t_(t) { ++t_.made; }
  ~Counted() override { ++t_.freed; }

 private:
  Tally& t_;
};

class Other : public DVObject {};

}  // namespace

TEST(DVObject, CountsHoldsAndAnswersTrueOnceAfterKill) {
  Tally t;
  auto* o = new Counted(t);
  EXPECT_TRUE(o->OpenObj());
  EXPECT_TRUE(o->OpenObj());
  EXPECT_EQ(o->GetAccessCount(), 2);
  EXPECT_FALSE(o->FreeNow());   // held: not freed by the killer
  EXPECT_FALSE(o->OpenObj());   // killed: never opened again
  EXPECT_FALSE(o->FreeNow());   // a second kill frees nothing either
  EXPECT_FALSE(o->ReleaseAndFree());  // first of two holders
  EXPECT_TRUE(o->ReleaseAndFree());   // last holder frees
  EXPECT_EQ(o->GetAccessCount(), 0);
  EXPECT_FALSE(o->ReleaseAndFree());  // unbalanced: no second "free it"
  EXPECT_EQ(o->GetAccessCount(), 0);
  delete o;
  EXPECT_EQ(t.freed, 1);
}

TEST(DVObject, UnbalancedReleaseNeverGoesBelowZero) {
  Tally t;
  auto* o = new Counted(t);
  EXPECT_FALSE(o->ReleaseAndFree());
  EXPECT_EQ(o->GetAccessCount(), 0);
  EXPECT_TRUE(o->OpenObj());
  EXPECT_EQ(o->GetAccessCount(), 1);  // the bad release left no debt behind
  EXPECT_FALSE(o->ReleaseAndFree());
  EXPECT_TRUE(o->FreeNow());          // unheld: the killer frees at once
  delete o;
}

TEST(DVObjectList, RemovedButHeldObjectIsFreedOnceByLastHolder) {
  Tally t;
  DVObjectList list;
  ASSERT_TRUE(list.AddKeyObject("T1", new Counted(t)));
  {
    auto a = list.GetKeyObject<Counted>("t1");
    auto b = list.GetKeyObject<Counted>("T1");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetAccessCount(), 2);
    EXPECT_TRUE(list.RemoveObject(a.get()));
    EXPECT_FALSE(list.GetKeyObject("T1"));
    EXPECT_FALSE(list.OpenObject(a.get()));
    EXPECT_EQ(list.Count(), 0);
    a.Release();
    EXPECT_EQ(t.freed, 0);  // b still holds it
  }
  EXPECT_EQ(t.freed, 1);
}

TEST(DVObjectList, RemovedWhileListedIsNotHandedOut) {
  // A killed object that still has an entry (killed outside the list) is
  // skipped by every look-up.
  Tally t;
  DVObjectList list;
  auto* o = new Counted(t);
  ASSERT_TRUE(list.AddKeyObject("a", o));
  auto h = list.GetKeyObject<Counted>("a");
  EXPECT_FALSE(h->FreeNow());
  EXPECT_FALSE(list.GetKeyObject("a"));
  EXPECT_FALSE(list.GetIndexObject(0));
  EXPECT_FALSE(list.OpenObject(o));
  EXPECT_TRUE(list.IsObject("a"));
  EXPECT_TRUE(list.RemoveKey("a"));  // already killed: nothing freed here
  EXPECT_EQ(t.freed, 0);
  h.Release();
  EXPECT_EQ(t.freed, 1);
}

TEST(DVObjectList, RemoveKeyFreesUnheldAtOnce) {
  Tally t;
  DVObjectList list;
  ASSERT_TRUE(list.AddKeyObject("x", new Counted(t)));
  EXPECT_FALSE(list.RemoveKey("y"));
  EXPECT_TRUE(list.RemoveKey("X"));
  EXPECT_EQ(t.freed, 1);
  EXPECT_FALSE(list.RemoveKey("x"));
  EXPECT_FALSE(list.RemoveObject(nullptr));
}

TEST(DVObjectList, KeysAreUniqueWithoutCaseAndSorted) {
  Tally t;
  DVObjectList list;
  EXPECT_EQ(list.GetKeyList(), "");
  ASSERT_TRUE(list.AddKeyObject("B", new Counted(t)));
  ASSERT_TRUE(list.AddKeyObject("a", new Counted(t)));
  auto* dup = new Counted(t);
  EXPECT_FALSE(list.AddKeyObject("b", dup));
  delete dup;  // refused: the creator frees it
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetKeyList(), "a\r\nB\r\n");
  auto first = list.GetIndexObject(0);
  auto byKey = list.GetKeyObject("A");
  EXPECT_EQ(first.get(), byKey.get());
  EXPECT_FALSE(list.GetIndexObject(-1));
  EXPECT_FALSE(list.GetIndexObject(2));
}

TEST(DVObjectList, ResortRefusesTakenKeyButAllowsCaseChange) {
  Tally t;
  DVObjectList list;
  auto* a = new Counted(t);
  auto* b = new Counted(t);
  ASSERT_TRUE(list.AddKeyObject("Alpha", a));
  ASSERT_TRUE(list.AddKeyObject("Beta", b));
  EXPECT_FALSE(list.ResortObject(a, "BETA"));
  EXPECT_EQ(list.GetKeyList(), "Alpha\r\nBeta\r\n");
  EXPECT_TRUE(list.ResortObject(a, "ALPHA"));
  EXPECT_TRUE(list.ResortObject(b, "Aaron"));
  EXPECT_EQ(list.GetKeyList(), "Aaron\r\nALPHA\r\n");
  EXPECT_EQ(list.GetKeyObject("aaron").get(), b);
  EXPECT_FALSE(list.ResortObject(nullptr, "x"));
  Counted loose(t);
  EXPECT_TRUE(list.ResortObject(&loose, "Zed"));  // not listed: nothing moves
  EXPECT_FALSE(list.IsObject("Zed"));
}

TEST(DVObjectList, ClearFreesUnheldNowAndHeldLater) {
  Tally t;
  auto* list = new DVObjectList;
  ASSERT_TRUE(list->AddKeyObject("a", new Counted(t)));
  ASSERT_TRUE(list->AddKeyObject("b", new Counted(t)));
  auto held = list->GetKeyObject<Counted>("b");
  list->Clear(true);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(t.freed, 1);
  delete list;  // the held object outlives its list
  held.Release();
  EXPECT_EQ(t.freed, 2);
}

TEST(DVObjectList, HandleOfWrongTypeIsEmptyAndReleases) {
  DVObjectList list;
  auto* o = new Other;
  ASSERT_TRUE(list.AddKeyObject("o", o));
  EXPECT_FALSE(list.GetKeyObject<Counted>("o"));
  EXPECT_EQ(o->GetAccessCount(), 0);
}

TEST(DVObjectList, LockListWalksUnderTheMutex) {
  Tally t;
  DVObjectList list;
  ASSERT_TRUE(list.AddKeyObject("b", new Counted(t)));
  ASSERT_TRUE(list.AddKeyObject("a", new Counted(t)));
  DVListLock walk(list);
  ASSERT_EQ(walk.Entries().size(), 2u);
  EXPECT_EQ(walk.Entries()[0].Key, "a");
  EXPECT_EQ(list.Count(), 2);  // the list's own methods work inside a walk
}

TEST(DVHandle, MovesWithoutDoubleRelease) {
  Tally t;
  DVObjectList list;
  ASSERT_TRUE(list.AddKeyObject("k", new Counted(t)));
  auto h = list.GetKeyObject<Counted>("k");
  DVHandle<Counted> moved = std::move(h);
  EXPECT_FALSE(h);
  EXPECT_EQ(moved->GetAccessCount(), 1);
  moved = list.GetKeyObject<Counted>("k");  // old hold released first
  EXPECT_EQ(moved->GetAccessCount(), 1);
}
