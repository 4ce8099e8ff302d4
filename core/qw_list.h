/*
 * A polymorphic list interface whose iterators are heap-held TIteratorData objects, owned and
 * cloned on copy by the TIterator and TConstIterator wrappers, with two implementations:
 * TQwLinkList over std::list and TQwVectorList over std::vector. Each container makes iterators
 * that record a pointer to its own storage. Insert and Erase recover the position by casting the
 * iterator data back to the container's forward or reverse type and comparing that pointer. A
 * reverse iterator keeps the position just after the element it designates, so one node or index
 * type serves both directions. Every misuse the checks catch ends in QwListMisuse, which aborts.
 */
#pragma once

#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace KV50
{

// Iterator misuse (reading or stepping past an end, mixing iterators of two lists, popping an
// empty link list) is a programming error: it stops the program at once with a message rather
// than reading freed or foreign memory.
[[noreturn]] inline void QwListMisuse(const char* what)
{
    std::fprintf(stderr, "TQwList misuse: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// The order TQwList::Sort uses. Pointers sort by address; other types by their operator<.
// A module gives its element type its own TQwListLess where it needs another order (sprites by depth).
template <typename T> struct TQwListLess
{
    // The requires clause removes this operator for types that are neither pointers nor comparable
    // with <, which makes QwListSortable false for them.
    bool operator()(const T& a, const T& b) const
        requires(std::is_pointer_v<T> || requires(const T& x, const T& y) { x < y; })
    {
        // std::less gives a total order even for pointers into unrelated objects, where the
        // built-in < leaves the result unspecified.
        if constexpr (std::is_pointer_v<T>)
            return std::less<T>{}(a, b);
        else
            return bool(a < b);
    }
};

// Only when this holds does TQwLinkList::Sort compile the sorting branch; otherwise it reports
// false.
template <typename T>
concept QwListSortable = requires(const TQwListLess<T>& less, const T& a, const T& b)
{
    {
        less(a, b)
        } -> std::convertible_to<bool>;
};

// The list interface handed across the engine. Iterators are heap objects behind the
// TIteratorData interface; TIterator and TConstIterator wrap them as values and delete them.
template <typename T> class TQwList
{
public:
    using value_type = T;

    class TIteratorData
    {
    public:
        // The wrappers copy through Clone, so each copy walks independently of the one it was made
        // from.
        virtual std::unique_ptr<TIteratorData> Clone() const = 0;
        virtual ~TIteratorData() = default;
        virtual const T& Get() const = 0;
        virtual T& Get() = 0;
        virtual void Next() = 0;
        virtual void Prev() = 0;
        // Same position in the same list; iterators of two lists cannot be compared.
        virtual bool Equals(const TIteratorData& other) const = 0;
    };

    class TConstIterator;

    // A writable iterator; for reverse iterators Next moves toward the front.
    class TIterator
    {
    public:
        TIterator() = default;
        explicit TIterator(std::unique_ptr<TIteratorData> d) : mD(std::move(d)) {}
        // A copy of an empty wrapper stays empty; using it later aborts in Data.
        TIterator(const TIterator& o) : mD(o.mD ? o.mD->Clone() : nullptr) {}
        TIterator(TIterator&&) noexcept = default;
        TIterator& operator=(const TIterator& o)
        {
            // Without the self check, the reset would delete the data before cloning it.
            if (this != &o) mD = o.mD ? o.mD->Clone() : nullptr;
            return *this;
        }
        TIterator& operator=(TIterator&&) noexcept = default;

        // Get is const yet returns T&: constness of the wrapper does not limit writes to the
        // element.
        T& Get() const { return Data().Get(); }
        T& operator*() const { return Get(); }
        T* operator->() const { return &Get(); }
        TIterator& Next()
        {
            Data().Next();
            return *this;
        }
        TIterator& Prev()
        {
            Data().Prev();
            return *this;
        }
        TIterator& operator++() { return Next(); }
        TIterator& operator--() { return Prev(); }
        bool Equals(const TIterator& o) const { return Data().Equals(o.Data()); }
        friend bool operator==(const TIterator& a, const TIterator& b) { return a.Equals(b); }

        // A default-constructed or moved-from wrapper holds no data, so every use goes through
        // this check.
        TIteratorData& Data() const
        {
            if (!mD) QwListMisuse("empty iterator");
            return *mD;
        }

    private:
        std::unique_ptr<TIteratorData> mD;
    };

    // A read-only iterator, as the read-only forms of Begin, End, RBegin and REnd give.
    class TConstIterator
    {
    public:
        TConstIterator() = default;
        explicit TConstIterator(std::unique_ptr<TIteratorData> d) : mD(std::move(d)) {}
        TConstIterator(const TConstIterator& o) : mD(o.mD ? o.mD->Clone() : nullptr) {}
        TConstIterator(TConstIterator&&) noexcept = default;
        // Unlike the copy constructor, this goes through Data, so converting an empty TIterator
        // aborts instead of producing an empty TConstIterator.
        TConstIterator(const TIterator& o) : mD(o.Data().Clone()) {}
        TConstIterator& operator=(const TConstIterator& o)
        {
            if (this != &o) mD = o.mD ? o.mD->Clone() : nullptr;
            return *this;
        }
        TConstIterator& operator=(TConstIterator&&) noexcept = default;

        // std::as_const picks the const Get of the data, so no writable reference is formed.
        const T& Get() const { return std::as_const(Data()).Get(); }
        const T& operator*() const { return Get(); }
        const T* operator->() const { return &Get(); }
        TConstIterator& Next()
        {
            Data().Next();
            return *this;
        }
        TConstIterator& Prev()
        {
            Data().Prev();
            return *this;
        }
        TConstIterator& operator++() { return Next(); }
        TConstIterator& operator--() { return Prev(); }
        bool Equals(const TConstIterator& o) const { return Data().Equals(o.Data()); }
        friend bool operator==(const TConstIterator& a, const TConstIterator& b) { return a.Equals(b); }

        TIteratorData& Data() const
        {
            if (!mD) QwListMisuse("empty iterator");
            return *mD;
        }

    private:
        std::unique_ptr<TIteratorData> mD;
    };

    using iterator = TIterator;
    using const_iterator = TConstIterator;

    TQwList() = default;
    TQwList(const TQwList&) = default;
    TQwList& operator=(const TQwList&) = default;

    // The virtual operations, in the order of their table slots.
    virtual const T& Front() const { return Begin().Get(); }
    // Steps back from a copy of End. On an empty list Prev aborts in both implementations, because
    // End is then also the first position.
    virtual const T& Back() const
    {
        TConstIterator it = End();
        it.Prev();
        return it.Get();
    }
    virtual TConstIterator Begin() const = 0;
    virtual TIterator Begin() = 0;
    virtual TConstIterator End() const = 0;
    virtual TIterator End() = 0;
    virtual TConstIterator RBegin() const = 0;
    virtual TIterator RBegin() = 0;
    virtual TConstIterator REnd() const = 0;
    virtual TIterator REnd() = 0;
    // Inserts before the iterator's position (for a reverse iterator: after the element it
    // designates, in front-to-back order).
    virtual bool Insert(const TIteratorData& where, const T& value) = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool PushBack(const T& value) = 0;
    virtual bool PushFront(const T& value) = 0;
    virtual bool PopBack() = 0;
    virtual bool PopFront() = 0;
    // Removes the element the iterator designates; the iterator then designates the element
    // that followed it in its own direction of travel.
    virtual bool Erase(TIteratorData& where) = 0;
    virtual bool Clear() = 0;
    virtual bool Sort() = 0;
    // Pushes every element of other at the back, in order; false as soon as a push is refused.
    virtual bool Append(const TQwList& other)
    {
        // For a list {1,2} appending itself, the snapshot is taken first, so the result is
        // {1,2,1,2}.
        if (&other == this)
        {
            // Walking a list while appending to it would never reach its end.
            std::vector<T> copy;
            for (TConstIterator it = other.Begin(), end = other.End(); !(it == end); ++it)
                copy.push_back(*it);
            for (const T& v : copy)
                if (!PushBack(v)) return false;
            return true;
        }
        // A refused push leaves the elements pushed so far in place; only the rest are skipped.
        for (TConstIterator it = other.Begin(), end = other.End(); !(it == end); ++it)
            if (!PushBack(*it)) return false;
        return true;
    }
    virtual int Size() const = 0;
    virtual bool IsRandomAccess() const = 0;
    virtual ~TQwList() = default;

    // These overloads unwrap the iterator so callers need not touch TIteratorData; Data aborts
    // when the wrapper is empty.
    bool Insert(const TIterator& where, const T& value) { return Insert(where.Data(), value); }
    bool Insert(const TConstIterator& where, const T& value) { return Insert(where.Data(), value); }
    bool Erase(TIterator& where) { return Erase(where.Data()); }
    // The rvalue forms accept temporaries such as Erase(list.Begin()); the updated position is
    // then discarded.
    bool Erase(TIterator&& where) { return Erase(where.Data()); }
    bool Erase(TConstIterator& where) { return Erase(where.Data()); }
    bool Erase(TConstIterator&& where) { return Erase(where.Data()); }

    // For range-based for loops.
    TIterator begin() { return Begin(); }
    TIterator end() { return End(); }
    TConstIterator begin() const { return Begin(); }
    TConstIterator end() const { return End(); }
};

template <typename T> class TQwLinkList;
template <typename T> class TQwVectorList;

// Iterators of a link list: the list they walk and a node of it. The reverse one holds the node
// after the element it designates, as a standard reverse iterator does.
template <typename T> class TQwLinkListIter : public TQwList<T>::TIteratorData
{
public:
    using Base = typename TQwList<T>::TIteratorData;
    using Pos = typename std::list<T>::iterator;

    // mOwner serves both the end checks and the same-list checks; the iterator is only meaningful
    // while that list lives.
    TQwLinkListIter(std::list<T>* owner, Pos pos) : mOwner(owner), mPos(pos) {}

    std::unique_ptr<Base> Clone() const override { return std::make_unique<TQwLinkListIter>(*this); }
    const T& Get() const override
    {
        // Only end() is detected; a node erased through another iterator cannot be told apart and
        // is not checked.
        if (mPos == mOwner->end()) QwListMisuse("reading past the end");
        return *mPos;
    }
    // The const_cast is sound because mPos refers into a non-const std::list.
    T& Get() override { return const_cast<T&>(std::as_const(*this).Get()); }
    void Next() override
    {
        if (mPos == mOwner->end()) QwListMisuse("stepping past the end");
        ++mPos;
    }
    void Prev() override
    {
        // Prev from end() is allowed and lands on the last element; for an empty list end() equals
        // begin(), so it aborts.
        if (mPos == mOwner->begin()) QwListMisuse("stepping before the beginning");
        --mPos;
    }
    bool Equals(const Base& other) const override
    {
        // A reverse iterator passed here also fails the cast and aborts, so forward and reverse
        // positions are never compared.
        auto* o = dynamic_cast<const TQwLinkListIter*>(&other);
        if (!o || o->mOwner != mOwner) QwListMisuse("comparing iterators of different lists");
        return mPos == o->mPos;
    }

    std::list<T>* Owner() const { return mOwner; }
    Pos Position() const { return mPos; }
    void SetPosition(Pos pos) { mPos = pos; }

private:
    std::list<T>* mOwner;
    Pos mPos;
};

template <typename T> class TQwLinkListReverseIter : public TQwList<T>::TIteratorData
{
public:
    using Base = typename TQwList<T>::TIteratorData;
    using Pos = typename std::list<T>::iterator;

    // For a list {1,2,3}, RBegin holds end() and designates 3; REnd holds begin() and designates
    // nothing.
    TQwLinkListReverseIter(std::list<T>* owner, Pos base) : mOwner(owner), mBase(base) {}

    std::unique_ptr<Base> Clone() const override { return std::make_unique<TQwLinkListReverseIter>(*this); }
    const T& Get() const override
    {
        // When the held node is begin() there is no element before it, which is the reverse end.
        if (mBase == mOwner->begin()) QwListMisuse("reading past the end");
        return *std::prev(mBase);
    }
    T& Get() override { return const_cast<T&>(std::as_const(*this).Get()); }
    void Next() override
    {
        if (mBase == mOwner->begin()) QwListMisuse("stepping past the end");
        // Moving the held node toward the front is forward travel in reverse order.
        --mBase;
    }
    void Prev() override
    {
        // A held node at end() means the iterator is at RBegin, so there is nothing before it in
        // reverse order.
        if (mBase == mOwner->end()) QwListMisuse("stepping before the beginning");
        ++mBase;
    }
    bool Equals(const Base& other) const override
    {
        auto* o = dynamic_cast<const TQwLinkListReverseIter*>(&other);
        if (!o || o->mOwner != mOwner) QwListMisuse("comparing iterators of different lists");
        return mBase == o->mBase;
    }

    std::list<T>* Owner() const { return mOwner; }
    Pos Position() const { return mBase; }
    void SetPosition(Pos pos) { mBase = pos; }

private:
    std::list<T>* mOwner;
    Pos mBase;
};

// Iterators of a vector list keep an index rather than an element address, so a stale one is
// caught by the range checks instead of reading freed memory after the array grew.
template <typename T> class TQwVectorListIter : public TQwList<T>::TIteratorData
{
public:
    using Base = typename TQwList<T>::TIteratorData;

    // The index equals size() at End; any larger index is stale and fails every range check.
    TQwVectorListIter(std::vector<T>* owner, size_t index) : mOwner(owner), mIndex(index) {}

    std::unique_ptr<Base> Clone() const override { return std::make_unique<TQwVectorListIter>(*this); }
    const T& Get() const override
    {
        if (mIndex >= mOwner->size()) QwListMisuse("reading past the end");
        return (*mOwner)[mIndex];
    }
    T& Get() override { return const_cast<T&>(std::as_const(*this).Get()); }
    void Next() override
    {
        // Next from an index past size() also aborts, so an iterator left stale by a shrink cannot
        // wander further.
        if (mIndex >= mOwner->size()) QwListMisuse("stepping past the end");
        ++mIndex;
    }
    void Prev() override
    {
        // With size 3, End holds 3 and Prev moves it to 2; an index of 5 left from a larger array
        // aborts.
        if (mIndex == 0 || mIndex > mOwner->size()) QwListMisuse("stepping before the beginning");
        --mIndex;
    }
    bool Equals(const Base& other) const override
    {
        auto* o = dynamic_cast<const TQwVectorListIter*>(&other);
        if (!o || o->mOwner != mOwner) QwListMisuse("comparing iterators of different lists");
        return mIndex == o->mIndex;
    }

    std::vector<T>* Owner() const { return mOwner; }
    size_t Position() const { return mIndex; }
    void SetPosition(size_t index) { mIndex = index; }

private:
    std::vector<T>* mOwner;
    size_t mIndex;
};

template <typename T> class TQwVectorListReverseIter : public TQwList<T>::TIteratorData
{
public:
    using Base = typename TQwList<T>::TIteratorData;

    // mBase is the designated index plus one: for {a,b,c}, RBegin holds 3 (c) and REnd holds 0.
    TQwVectorListReverseIter(std::vector<T>* owner, size_t base) : mOwner(owner), mBase(base) {}

    std::unique_ptr<Base> Clone() const override { return std::make_unique<TQwVectorListReverseIter>(*this); }
    const T& Get() const override
    {
        // The check against size() catches a base left stale after the array shrank.
        if (mBase == 0 || mBase > mOwner->size()) QwListMisuse("reading past the end");
        return (*mOwner)[mBase - 1];
    }
    T& Get() override { return const_cast<T&>(std::as_const(*this).Get()); }
    void Next() override
    {
        if (mBase == 0 || mBase > mOwner->size()) QwListMisuse("stepping past the end");
        --mBase;
    }
    void Prev() override
    {
        // A base of size() is RBegin, so nothing lies before it; a larger base is stale.
        if (mBase >= mOwner->size()) QwListMisuse("stepping before the beginning");
        ++mBase;
    }
    bool Equals(const Base& other) const override
    {
        auto* o = dynamic_cast<const TQwVectorListReverseIter*>(&other);
        if (!o || o->mOwner != mOwner) QwListMisuse("comparing iterators of different lists");
        return mBase == o->mBase;
    }

    std::vector<T>* Owner() const { return mOwner; }
    size_t Position() const { return mBase; }
    void SetPosition(size_t base) { mBase = base; }

private:
    std::vector<T>* mOwner;
    size_t mBase;
};

// The list over a doubly linked list: every operation is supported.
template <typename T> class TQwLinkList : public TQwList<T>
{
public:
    using typename TQwList<T>::TIterator;
    using typename TQwList<T>::TConstIterator;
    using typename TQwList<T>::TIteratorData;
    using TQwList<T>::Insert;
    using TQwList<T>::Erase;

    TQwLinkList() = default;
    // The initializer_list constructor copies the values in order.
    TQwLinkList(std::initializer_list<T> values) : mItems(values) {}
    // Copies hold their own elements; iterators always belong to the list that made them.
    TQwLinkList(const TQwLinkList& o) : TQwList<T>(), mItems(o.mItems) {}
    TQwLinkList& operator=(const TQwLinkList& o)
    {
        mItems = o.mItems;
        return *this;
    }

    // The const forms go through Mutable because the iterator data stores a non-const list
    // pointer.
    TConstIterator Begin() const override { return TConstIterator(Forward(Mutable().begin())); }
    TIterator Begin() override { return TIterator(Forward(mItems.begin())); }
    TConstIterator End() const override { return TConstIterator(Forward(Mutable().end())); }
    TIterator End() override { return TIterator(Forward(mItems.end())); }
    TConstIterator RBegin() const override { return TConstIterator(Reverse(Mutable().end())); }
    TIterator RBegin() override { return TIterator(Reverse(mItems.end())); }
    TConstIterator REnd() const override { return TConstIterator(Reverse(Mutable().begin())); }
    TIterator REnd() override { return TIterator(Reverse(mItems.begin())); }

    bool Insert(const TIteratorData& where, const T& value) override
    {
        // For a reverse iterator, Position is the node after the designated element, so the value
        // lands just after that element in front-to-back order.
        mItems.insert(PositionOf(where), value);
        return true;
    }
    bool IsEmpty() const override { return mItems.empty(); }
    bool PushBack(const T& value) override
    {
        mItems.push_back(value);
        return true;
    }
    bool PushFront(const T& value) override
    {
        mItems.push_front(value);
        return true;
    }
    bool PopBack() override
    {
        // Popping an empty link list aborts, while TQwVectorList::PopBack quietly does nothing.
        if (mItems.empty()) QwListMisuse("PopBack on an empty link list");
        mItems.pop_back();
        return true;
    }
    bool PopFront() override
    {
        if (mItems.empty()) QwListMisuse("PopFront on an empty link list");
        mItems.pop_front();
        return true;
    }
    bool Erase(TIteratorData& where) override
    {
        // Both the type and the owner must match; an iterator of a different list of the same type
        // fails the owner test.
        if (auto* f = dynamic_cast<TQwLinkListIter<T>*>(&where); f && f->Owner() == &mItems)
        {
            if (f->Position() == mItems.end()) QwListMisuse("erasing at the end");
            // std::list::erase returns the node that followed, so the iterator moves on to the
            // next element.
            f->SetPosition(mItems.erase(f->Position()));
            return true;
        }
        if (auto* r = dynamic_cast<TQwLinkListReverseIter<T>*>(&where); r && r->Owner() == &mItems)
        {
            if (r->Position() == mItems.begin()) QwListMisuse("erasing at the end");
            // The held node stays; it now follows the element after the erased one.
            mItems.erase(std::prev(r->Position()));
            return true;
        }
        // QwListMisuse never returns, so no return value is needed after it.
        QwListMisuse("erasing with an iterator of another list");
    }
    bool Clear() override
    {
        mItems.clear();
        return true;
    }
    // Stable merge sort; elements without an order cannot be sorted and are left as they are.
    bool Sort() override
    {
        // std::list::sort is a stable merge sort that relinks nodes, so iterators keep designating
        // the same elements.
        if constexpr (QwListSortable<T>)
        {
            mItems.sort(TQwListLess<T>{});
            return true;
        }
        else
            return false;
    }
    // The size is cast to int, so a list beyond INT_MAX elements would report a wrong count.
    int Size() const override { return int(mItems.size()); }
    bool IsRandomAccess() const override { return false; }

    // Owners may use the standard container directly.
    std::list<T>& Items() { return mItems; }
    const std::list<T>& Items() const { return mItems; }
    // Removes the first element equal to value; false when there is none.
    bool Remove(const T& value)
    {
        // Only the first match is erased; later equal elements stay. The element type needs
        // operator==.
        for (auto it = mItems.begin(); it != mItems.end(); ++it)
            if (*it == value)
            {
                mItems.erase(it);
                return true;
            }
        return false;
    }
    bool Contains(const T& value) const
    {
        for (const T& v : mItems)
            if (v == value) return true;
        return false;
    }

private:
    using Pos = typename std::list<T>::iterator;

    // Both helpers are const so the const Begin, End, RBegin and REnd can call them.
    std::unique_ptr<TIteratorData> Forward(Pos p) const
    {
        return std::make_unique<TQwLinkListIter<T>>(&Mutable(), p);
    }
    std::unique_ptr<TIteratorData> Reverse(Pos p) const
    {
        return std::make_unique<TQwLinkListReverseIter<T>>(&Mutable(), p);
    }
    // Read-only iterators still hold a writable node; TConstIterator gives no write access.
    std::list<T>& Mutable() const { return const_cast<std::list<T>&>(mItems); }

    // Reverse iterators return their held node too, which is what gives Insert its
    // after-the-element placement.
    Pos PositionOf(const TIteratorData& where)
    {
        if (auto* f = dynamic_cast<const TQwLinkListIter<T>*>(&where); f && f->Owner() == &mItems)
            return f->Position();
        if (auto* r = dynamic_cast<const TQwLinkListReverseIter<T>*>(&where); r && r->Owner() == &mItems)
            return r->Position();
        QwListMisuse("inserting with an iterator of another list");
    }

    std::list<T> mItems;
};

// The list over a contiguous array: no pushing or popping at the front and no sorting.
template <typename T> class TQwVectorList : public TQwList<T>
{
public:
    using typename TQwList<T>::TIterator;
    using typename TQwList<T>::TConstIterator;
    using typename TQwList<T>::TIteratorData;
    using TQwList<T>::Insert;
    using TQwList<T>::Erase;

    TQwVectorList() = default;
    TQwVectorList(std::initializer_list<T> values) : mItems(values) {}
    TQwVectorList(const TQwVectorList& o) : TQwList<T>(), mItems(o.mItems) {}
    TQwVectorList& operator=(const TQwVectorList& o)
    {
        mItems = o.mItems;
        return *this;
    }

    // The iterators hold indices, so Begin is 0 and End is size().
    TConstIterator Begin() const override { return TConstIterator(Forward(0)); }
    TIterator Begin() override { return TIterator(Forward(0)); }
    TConstIterator End() const override { return TConstIterator(Forward(mItems.size())); }
    TIterator End() override { return TIterator(Forward(mItems.size())); }
    TConstIterator RBegin() const override { return TConstIterator(Reverse(mItems.size())); }
    TIterator RBegin() override { return TIterator(Reverse(mItems.size())); }
    TConstIterator REnd() const override { return TConstIterator(Reverse(0)); }
    TIterator REnd() override { return TIterator(Reverse(0)); }

    bool Insert(const TIteratorData& where, const T& value) override
    {
        // For {a,b,c}, a reverse iterator on b holds base 2, so the value goes in at index 2:
        // {a,b,x,c}.
        size_t at = IndexOf(where);
        // Only an index past the end is rejected here; size() itself means appending.
        if (at > mItems.size()) QwListMisuse("inserting past the end");
        // Iterators keep their indices, so after the insert those at or past at designate the
        // element that now sits there.
        mItems.insert(mItems.begin() + std::ptrdiff_t(at), value);
        return true;
    }
    bool IsEmpty() const override { return mItems.empty(); }
    bool PushBack(const T& value) override
    {
        mItems.push_back(value);
        return true;
    }
    // Refused rather than done, since inserting at index 0 would shift every element; callers see
    // false.
    bool PushFront(const T&) override { return false; }
    bool PopBack() override
    {
        // An empty array is left as it is and still reports true.
        if (!mItems.empty()) mItems.pop_back();
        return true;
    }
    bool PopFront() override { return false; }
    bool Erase(TIteratorData& where) override
    {
        if (auto* f = dynamic_cast<TQwVectorListIter<T>*>(&where); f && f->Owner() == &mItems)
        {
            // The index is left unchanged, so it now designates the element that followed the
            // erased one.
            if (f->Position() >= mItems.size()) QwListMisuse("erasing at the end");
            mItems.erase(mItems.begin() + std::ptrdiff_t(f->Position()));
            return true;
        }
        if (auto* r = dynamic_cast<TQwVectorListReverseIter<T>*>(&where); r && r->Owner() == &mItems)
        {
            if (r->Position() == 0 || r->Position() > mItems.size()) QwListMisuse("erasing at the end");
            // Lowering the base first makes it point at the erased slot. For {a,b,c}, a reverse
            // iterator on c holds 3; it becomes 2, c is erased, and it then designates b.
            r->SetPosition(r->Position() - 1);
            mItems.erase(mItems.begin() + std::ptrdiff_t(r->Position()));
            return true;
        }
        QwListMisuse("erasing with an iterator of another list");
    }
    bool Clear() override
    {
        mItems.clear();
        return true;
    }
    // The vector list never sorts, whatever the element type.
    bool Sort() override { return false; }
    int Size() const override { return int(mItems.size()); }
    bool IsRandomAccess() const override { return true; }
    // First is virtual, so a subclass may pick another starting position; here it is Begin.
    virtual TIterator First() { return Begin(); }

    std::vector<T>& Items() { return mItems; }
    const std::vector<T>& Items() const { return mItems; }
    // Erasing shifts later elements down, so iterators past the match then designate the next
    // element.
    bool Remove(const T& value)
    {
        for (auto it = mItems.begin(); it != mItems.end(); ++it)
            if (*it == value)
            {
                mItems.erase(it);
                return true;
            }
        return false;
    }
    bool Contains(const T& value) const
    {
        for (const T& v : mItems)
            if (v == value) return true;
        return false;
    }

private:
    std::unique_ptr<TIteratorData> Forward(size_t i) const
    {
        // The const_cast lets const members hand out iterators that store a non-const pointer;
        // TConstIterator allows only reads.
        return std::make_unique<TQwVectorListIter<T>>(const_cast<std::vector<T>*>(&mItems), i);
    }
    std::unique_ptr<TIteratorData> Reverse(size_t i) const
    {
        return std::make_unique<TQwVectorListReverseIter<T>>(const_cast<std::vector<T>*>(&mItems), i);
    }
    // A reverse iterator yields its base, one past the designated index, so Insert places the
    // value after that element.
    size_t IndexOf(const TIteratorData& where) const
    {
        if (auto* f = dynamic_cast<const TQwVectorListIter<T>*>(&where); f && f->Owner() == &mItems)
            return f->Position();
        if (auto* r = dynamic_cast<const TQwVectorListReverseIter<T>*>(&where); r && r->Owner() == &mItems)
            return r->Position();
        QwListMisuse("inserting with an iterator of another list");
    }

    std::vector<T> mItems;
};

} // namespace KV50
