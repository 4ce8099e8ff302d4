/*
 * Checks the kind tests produced by the KV_DEFINE_* macros for a three-class chain and one
 * unrelated root class. Each object must answer true for its own token and for every token above
 * it in the chain, and false for tokens below it, for null and for the other family. The last test
 * pins a class token to the address of that class's ClassId function.
 */
#include "core/class_kind.h"

#include <gtest/gtest.h>

namespace KV50
{
namespace
{

class TRootKind
{
public:
    virtual ~TRootKind() = default;
    static const void* ClassId();
    virtual bool IsKindOf(const void* token) const;
    virtual bool IsKindOfClass(const void* token) const;
};

class TMiddleKind : public TRootKind
{
public:
    static const void* ClassId();
    bool IsKindOf(const void* token) const override;
    bool IsKindOfClass(const void* token) const override;
};

class TLeafKind : public TMiddleKind
{
public:
    static const void* ClassId();
    bool IsKindOf(const void* token) const override;
    bool IsKindOfClass(const void* token) const override;
};

// A second root: its tokens never answer for the first family.
class TOtherKind
{
public:
    static const void* ClassId();
    bool IsKindOf(const void* token) const;
};

// These macros supply the ClassId and kind-test bodies declared above, each naming its base class.
// TOtherKind gets them from two separate macros and names no base.
KV_DEFINE_KIND(TRootKind)
KV_DEFINE_KIND(TMiddleKind, TRootKind)
KV_DEFINE_KIND(TLeafKind, TMiddleKind)
KV_DEFINE_CLASS_ID(TOtherKind)
KV_DEFINE_KIND_OF(TOtherKind)

TEST(ClassKindTest, KindsFollowTheBaseChainUpOnly)
{
    const TRootKind root;
    const TMiddleKind middle;
    const TLeafKind leaf;
    const TRootKind* objects[] = {&root, &middle, &leaf};
    const void* tokens[] = {TRootKind::ClassId(), TMiddleKind::ClassId(), TLeafKind::ClassId()};
    // The array index is the depth in the chain (root 0, middle 1, leaf 2), so token <= object
    // means "own kind or an ancestor". For example, middle (1) given the leaf token (2) must
    // answer false.
    for (int object = 0; object < 3; ++object)
        for (int token = 0; token < 3; ++token)
        {
            // Each object is of its own kind and of every kind above it in the chain.
            EXPECT_EQ(objects[object]->IsKindOf(tokens[token]), token <= object) << object << " " << token;
            EXPECT_EQ(objects[object]->IsKindOfClass(tokens[token]), token <= object)
                << object << " " << token;
        }
    for (const TRootKind* object : objects)
    {
        EXPECT_FALSE(object->IsKindOf(nullptr));
        EXPECT_FALSE(object->IsKindOf(TOtherKind::ClassId()));
    }
    EXPECT_TRUE(TOtherKind().IsKindOf(TOtherKind::ClassId()));
    EXPECT_FALSE(TOtherKind().IsKindOf(TRootKind::ClassId()));
}

TEST(ClassKindTest, TokenIsTheAddressOfTheClassIdFunction)
{
    // Because the token is a function's address, each class's distinct ClassId gives a distinct
    // token, as the next line checks.
    EXPECT_EQ(TLeafKind::ClassId(), reinterpret_cast<const void*>(&TLeafKind::ClassId));
    EXPECT_NE(TLeafKind::ClassId(), TMiddleKind::ClassId());
}

} // namespace
} // namespace KV50
