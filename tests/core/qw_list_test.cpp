/*
 * Checks TQwLinkList and TQwVectorList through their shared TQwList interface: walking both ways,
 * Prev, Insert before a position, Erase moving to the following element, Append, and the link-only
 * front operations and Sort. Each typed test runs once per list type, and isVector picks the
 * expected outcome where the two types differ. Misuse is checked with death tests that must abort
 * with a given message. The plain tests after them cover one type at a time: an empty pop, a stale
 * iterator, a refusing PushBack override, stable and refused sorts, shared_ptr counts and copies.
 * The macro comes before any standard header so that libstdc++ turns on its own container checks.
 */
#define _GLIBCXX_ASSERTIONS

#include "core/qw_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KV50
{

// Element for the sort tests: depth is the only key the comparator sees, and id records the
// original position so that stability can be read back.
struct FakeSprite
{
    int depth;
    int id;
};

// How the sprite module orders its children: by depth only.
template <> struct TQwListLess<std::shared_ptr<FakeSprite>>
{
    // Declared in KV50, outside the anonymous namespace, next to the TQwList names used here
    // unqualified; comparing depth alone lets two elements tie.
    bool operator()(const std::shared_ptr<FakeSprite>& a, const std::shared_ptr<FakeSprite>& b) const
    {
        return a->depth < b->depth;
    }
};

namespace
{

// Collects values from Begin to End using only ++, == and dereference, so the iterator protocol is
// tested apart from the range-for path.
template <typename L> std::vector<int> Forward(const L& list)
{
    std::vector<int> out;
    for (auto it = list.Begin(), end = list.End(); !(it == end); ++it)
        out.push_back(*it);
    return out;
}

// The same walk over RBegin to REnd; for {1, 2, 3} it yields {3, 2, 1}.
template <typename L> std::vector<int> Backward(const L& list)
{
    std::vector<int> out;
    for (auto it = list.RBegin(), end = list.REnd(); !(it == end); ++it)
        out.push_back(*it);
    return out;
}

template <typename L> class QwListTest : public testing::Test
{
protected:
    // owned must stay declared before list, which binds to it during construction; the tests then
    // call through the base reference.
    L owned;
    // Through the interface, as the engine's callers see the list.
    TQwList<int>& list = owned;
    // True only for TQwVectorList, the type expected to report random access and to refuse front
    // operations and Sort.
    bool isVector = std::is_same_v<L, TQwVectorList<int>>;

    // ASSERT_TRUE in a void helper only returns from Fill, so after a refused push the caller goes
    // on and its own expectations fail.
    void Fill(std::initializer_list<int> values)
    {
        for (int v : values)
            ASSERT_TRUE(list.PushBack(v));
    }
};

using ListTypes = testing::Types<TQwLinkList<int>, TQwVectorList<int>>;
TYPED_TEST_SUITE(QwListTest, ListTypes);

TYPED_TEST(QwListTest, EmptyListHasMeetingEnds)
{
    EXPECT_TRUE(this->list.IsEmpty());
    EXPECT_EQ(0, this->list.Size());
    EXPECT_TRUE(this->list.Begin() == this->list.End());
    EXPECT_TRUE(this->list.RBegin() == this->list.REnd());
    // An empty list has Begin equal to End in both directions; IsRandomAccess depends on the type,
    // not on the contents.
    EXPECT_EQ(this->isVector, this->list.IsRandomAccess());
}

TYPED_TEST(QwListTest, WalksForwardAndBackward)
{
    this->Fill({1, 2, 3});
    EXPECT_FALSE(this->list.IsEmpty());
    EXPECT_EQ(3, this->list.Size());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Forward(this->list));
    EXPECT_EQ((std::vector<int>{3, 2, 1}), Backward(this->list));
    EXPECT_EQ(1, this->list.Front());
    EXPECT_EQ(3, this->list.Back());

    // Prev walks the other way, for both directions of iterator.
    auto it = this->list.End();
    // Prev moves the iterator in place and returns it: from End it reaches 3, then 2.
    EXPECT_EQ(3, it.Prev().Get());
    EXPECT_EQ(2, it.Prev().Get());
    auto rit = this->list.REnd();
    // For a reverse iterator, stepping back from REnd moves toward the back, so the front element
    // 1 comes first.
    EXPECT_EQ(1, rit.Prev().Get());
    EXPECT_EQ(2, rit.Prev().Get());

    std::vector<int> ranged;
    // Range-for goes through begin and end, a separate path from Begin and End.
    for (int v : this->list)
        ranged.push_back(v);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ranged);
}

TYPED_TEST(QwListTest, BackOfOneElementIsThatElement)
{
    this->Fill({7});
    EXPECT_EQ(7, this->list.Back());
    EXPECT_EQ(7, this->list.Front());
    EXPECT_EQ((std::vector<int>{7}), Backward(this->list));
}

TYPED_TEST(QwListTest, FrontOperationsAndSortOnlyOnLinkList)
{
    this->Fill({3, 1, 2});
    // The vector list refuses with false and leaves {3, 1, 2} untouched; the link list prepends 9,
    // pops it again and sorts to {1, 2, 3}.
    if (this->isVector)
    {
        EXPECT_FALSE(this->list.PushFront(9));
        EXPECT_FALSE(this->list.PopFront());
        EXPECT_FALSE(this->list.Sort());
        EXPECT_EQ((std::vector<int>{3, 1, 2}), Forward(this->list));
    }
    else
    {
        EXPECT_TRUE(this->list.PushFront(9));
        EXPECT_EQ((std::vector<int>{9, 3, 1, 2}), Forward(this->list));
        EXPECT_TRUE(this->list.PopFront());
        EXPECT_TRUE(this->list.Sort());
        EXPECT_EQ((std::vector<int>{1, 2, 3}), Forward(this->list));
    }
}

TYPED_TEST(QwListTest, PopBackAndClear)
{
    this->Fill({1, 2, 3});
    EXPECT_TRUE(this->list.PopBack());
    EXPECT_EQ((std::vector<int>{1, 2}), Forward(this->list));
    EXPECT_TRUE(this->list.Clear());
    EXPECT_TRUE(this->list.IsEmpty());
    // Clear on a list that is already empty still reports success.
    EXPECT_TRUE(this->list.Clear());
}

TYPED_TEST(QwListTest, InsertGoesBeforeThePosition)
{
    this->Fill({1, 3});
    auto it = this->list.Begin();
    ++it;
    // it designates 3, so 2 lands between 1 and 3; the Insert at End that follows appends.
    EXPECT_TRUE(this->list.Insert(it, 2));
    EXPECT_TRUE(this->list.Insert(this->list.Begin(), 0));
    EXPECT_TRUE(this->list.Insert(this->list.End(), 4));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), Forward(this->list));

    // A reverse iterator's position is the one after the element it designates.
    auto rit = this->list.RBegin();
    ++rit; // designates 3, holds the position of 4
    EXPECT_EQ(3, rit.Get());
    EXPECT_TRUE(this->list.Insert(rit, 35));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 35, 4}), Forward(this->list));
    // Through a read-only iterator too, as std containers allow.
    const TQwList<int>& constList = this->list;
    // A read-only iterator from the const view is accepted as a position; -1 lands before 0.
    EXPECT_TRUE(this->list.Insert(constList.Begin(), -1));
    EXPECT_EQ(-1, this->list.Front());
}

TYPED_TEST(QwListTest, EraseMovesToTheFollowingElement)
{
    this->Fill({1, 2, 3, 4, 5});
    auto it = this->list.Begin();
    ++it;
    EXPECT_TRUE(this->list.Erase(it));
    // After 2 is erased from {1, 2, 3, 4, 5}, it designates 3, the element that followed it.
    EXPECT_EQ(3, it.Get());
    EXPECT_TRUE(this->list.Erase(this->list.Begin()));
    EXPECT_EQ((std::vector<int>{3, 4, 5}), Forward(this->list));

    // Erasing while walking backwards visits every element once.
    auto rit = this->list.RBegin();
    // On {3, 4, 5} each Erase at rit removes the back element and moves rit on in reverse order:
    // 5, then 4, then 3, ending at REnd.
    EXPECT_TRUE(this->list.Erase(rit));
    EXPECT_EQ(4, rit.Get());
    EXPECT_TRUE(this->list.Erase(rit));
    EXPECT_EQ(3, rit.Get());
    EXPECT_TRUE(this->list.Erase(rit));
    EXPECT_TRUE(rit == this->list.REnd());
    EXPECT_TRUE(this->list.IsEmpty());
}

TYPED_TEST(QwListTest, IteratorsWriteAndCopyIndependently)
{
    this->Fill({1, 2, 3});
    auto a = this->list.Begin();
    auto b = a;
    ++b;
    EXPECT_EQ(1, a.Get());
    EXPECT_EQ(2, b.Get());
    EXPECT_FALSE(a == b);
    a = b;
    EXPECT_TRUE(a == b);

    *b = 20;
    auto rb = this->list.RBegin();
    // Get returns a writable reference, like *, so writing through the reverse iterator changes
    // the back element.
    rb.Get() = 30;
    EXPECT_EQ((std::vector<int>{1, 20, 30}), Forward(this->list));
}

TYPED_TEST(QwListTest, AppendCopiesEveryElementInOrder)
{
    // Sources of both concrete types are accepted by the same Append.
    TQwLinkList<int> link{1, 2};
    TQwVectorList<int> vec{3, 4};
    EXPECT_TRUE(this->list.Append(link));
    EXPECT_TRUE(this->list.Append(vec));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Forward(this->list));
    // Appending a list to itself doubles it once.
    EXPECT_TRUE(this->list.Append(this->list));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4}), Forward(this->list));
}

TYPED_TEST(QwListTest, MisuseStops)
{
    // The threadsafe style runs each death statement in a freshly started copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    this->Fill({1, 2});
    // other holds the same values, so the comparisons below can tell the two lists apart only by
    // identity.
    TypeParam other{1, 2};
    EXPECT_DEATH(this->list.End().Get(), "reading past the end");
    EXPECT_DEATH(this->list.REnd().Get(), "reading past the end");
    EXPECT_DEATH(this->list.End().Next(), "stepping past the end");
    EXPECT_DEATH(this->list.REnd().Next(), "stepping past the end");
    EXPECT_DEATH(this->list.Begin().Prev(), "stepping before the beginning");
    EXPECT_DEATH(this->list.RBegin().Prev(), "stepping before the beginning");
    EXPECT_DEATH((void)(this->list.Begin() == other.Begin()), "different lists");
    // A forward and a reverse iterator over the same list also count as different lists.
    EXPECT_DEATH((void)(this->list.Begin() == this->list.RBegin()), "different lists");
    EXPECT_DEATH(this->list.Insert(other.Begin(), 5), "another list");
    EXPECT_DEATH(this->list.Erase(other.Begin()), "another list");
    // End designates no element, so erasing there aborts instead of removing the back.
    EXPECT_DEATH(this->list.Erase(this->list.End()), "erasing at the end");
    this->list.Clear();
    // After Clear, Front fails as a read past the end and Back as a step before the beginning.
    EXPECT_DEATH(this->list.Front(), "past the end");
    EXPECT_DEATH(this->list.Back(), "before the beginning");
    // A default-constructed iterator belongs to no list and aborts on any read.
    EXPECT_DEATH(typename TQwList<int>::TIterator().Get(), "empty iterator");
}

TEST(QwLinkListTest, PopBackOnEmptyStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TQwLinkList<int> list;
    // The link list aborts when popping an empty list from either end, while the vector list's
    // PopBack below succeeds and does nothing.
    EXPECT_DEATH(list.PopBack(), "empty link list");
    EXPECT_DEATH(list.PopFront(), "empty link list");
}

TEST(QwVectorListTest, PopBackOnEmptyDoesNothing)
{
    TQwVectorList<int> list;
    EXPECT_TRUE(list.PopBack());
    EXPECT_TRUE(list.IsEmpty());
}

TEST(QwVectorListTest, FirstIsAnotherIteratorAtTheFront)
{
    TQwVectorList<int> list{4, 5};
    // First gives an iterator at the front that compares equal to Begin.
    auto first = list.First();
    EXPECT_EQ(4, first.Get());
    EXPECT_TRUE(first == list.Begin());
}

TEST(QwVectorListTest, StaleIteratorIsCaughtAfterShrinking)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TQwVectorList<int> list{1, 2, 3};
    auto it = list.Begin();
    ++it;
    ++it;
    // it designates index 2 of three elements; after PopBack only two remain, so the same iterator
    // now aborts as a read past the end.
    list.PopBack();
    EXPECT_DEATH(it.Get(), "reading past the end");
}

// A list that refuses pushes once it holds a given number of elements.
class CappedList : public TQwVectorList<int>
{
public:
    explicit CappedList(int cap) : mCap(cap) {}
    // Refuses once Size reaches mCap, without calling the base PushBack.
    bool PushBack(const int& v) override { return Size() < mCap && TQwVectorList<int>::PushBack(v); }

private:
    int mCap;
};

TEST(QwListAppendTest, StopsAtTheFirstRefusedPush)
{
    CappedList capped(2);
    TQwLinkList<int> source{1, 2, 3, 4};
    TQwList<int>& target = capped;
    // Append goes through the overridden PushBack: with a cap of 2 it copies 1 and 2, is refused
    // at 3 and answers false, keeping what it already copied.
    EXPECT_FALSE(target.Append(source));
    EXPECT_EQ((std::vector<int>{1, 2}), Forward(capped));
}

TEST(QwListSortTest, PointersSortByAddress)
{
    int cells[3] = {};
    // Elements of one array have increasing addresses, so the sorted order is cells[0], cells[1],
    // cells[2].
    TQwLinkList<int*> list{&cells[2], &cells[0], &cells[1]};
    EXPECT_TRUE(list.Sort());
    EXPECT_EQ((std::vector<int*>{&cells[0], &cells[1], &cells[2]}),
              std::vector<int*>(list.Items().begin(), list.Items().end()));
}

TEST(QwListSortTest, EqualKeysKeepTheirOrder)
{
    TQwLinkList<std::shared_ptr<FakeSprite>> list;
    // Ties at depths 1 and 5: a stable sort keeps id 1 before 4, and 0, 2, 5 in that order.
    const int depths[] = {5, 1, 5, 3, 1, 5};
    for (int i = 0; i < 6; ++i)
        list.PushBack(std::make_shared<FakeSprite>(FakeSprite{depths[i], i}));
    EXPECT_TRUE(list.Sort());
    std::vector<std::pair<int, int>> order;
    for (const auto& s : list)
        order.emplace_back(s->depth, s->id);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 1}, {1, 4}, {3, 3}, {5, 0}, {5, 2}, {5, 5}}), order);
}

TEST(QwListSortTest, RecordsWithoutOrderAreRefused)
{
    struct Record
    {
        int v;
    };
    TQwLinkList<Record> list{{2}, {1}};
    // Record has no ordering, so Sort answers false and the list stays as built, with 2 still
    // first.
    EXPECT_FALSE(list.Sort());
    EXPECT_EQ(2, list.Front().v);
}

TEST(QwListSharedTest, RemovalReleasesOneReference)
{
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    {
        TQwLinkList<std::shared_ptr<int>> link;
        TQwVectorList<std::shared_ptr<int>> vec;
        link.PushBack(a);
        link.PushBack(b);
        vec.PushBack(a);
        vec.PushBack(b);
        // a is held by the local, the link list and the vector list: three references.
        EXPECT_EQ(3, a.use_count());
        link.Erase(link.Begin());
        // Erase drops the link list's a and PopBack drops the vector list's b, leaving a and b at
        // two each.
        vec.PopBack();
        EXPECT_EQ(2, a.use_count());
        EXPECT_EQ(2, b.use_count());
    }
    // Destroying both lists releases the remaining copies.
    EXPECT_EQ(1, a.use_count());
    EXPECT_EQ(1, b.use_count());
}

TEST(QwListCopyTest, CopiesOwnTheirElements)
{
    TQwLinkList<std::string> a{"x", "y"};
    // b is a separate copy: pushing z and overwriting its front leave a with x and y.
    TQwLinkList<std::string> b = a;
    b.PushBack("z");
    *b.Begin() = "w";
    EXPECT_EQ(2, a.Size());
    EXPECT_EQ("x", a.Front());
    EXPECT_EQ("w", b.Front());
    // Remove answers true because it found z, and Contains confirms that z is gone.
    EXPECT_TRUE(b.Remove("z"));
    EXPECT_FALSE(b.Contains("z"));
}

} // namespace
} // namespace KV50
