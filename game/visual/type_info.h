#pragma once

// Class identity of the game's object families (visual objects, animators, effects): one
// type-info record per class, a small integer id per class handed out from a counter of its
// family on first use, and IsKindOf walking the chain of base classes. Ids depend on the order
// of first use, so nothing may store them across runs.

class GITypeInfo
{
public:
    virtual ~GITypeInfo() = default;
    // True for the class's own id and for the id of every class it derives from.
    virtual bool IsKindOf(int typeId) const = 0;
    virtual int GetTypeId() const = 0;
};

// The id counter of one family (the family's root class is the tag).
template <class Family> class GTypeID
{
public:
    static int Next()
    {
        static int counter = 0;
        return ++counter;
    }
};

// The record of a family's root class: it answers for its own id only.
template <class Root> class GBaseClassTypeInfo final : public GITypeInfo
{
public:
    GBaseClassTypeInfo() : mId(GTypeID<Root>::Next()) {}
    bool IsKindOf(int typeId) const override { return typeId == mId; }
    int GetTypeId() const override { return mId; }

private:
    int mId;
};

// The record of a class below the root: its own id, else whatever its base class answers.
template <class Class, class Base, class Family> class GClassTypeInfo final : public GITypeInfo
{
public:
    GClassTypeInfo() : mId(GTypeID<Family>::Next()) {}
    bool IsKindOf(int typeId) const override
    {
        return typeId == mId || Base::StaticTypeInfo().IsKindOf(typeId);
    }
    int GetTypeId() const override { return mId; }

private:
    int mId;
};

// The object as the class T when its type information says it is one, else null. T provides
// StaticTypeInfo(); the object provides GetTypeInfo().
template <class T, class Object> T* TypeCast(Object* object)
{
    if (object == nullptr || !object->GetTypeInfo().IsKindOf(T::StaticTypeInfo().GetTypeId()))
    {
        return nullptr;
    }
    return static_cast<T*>(object);
}

// Defines Class::StaticTypeInfo and Class::GetTypeInfo for a class below Base in Family.
#define KV_DEFINE_TYPE_INFO(Class, Base, Family)                                                             \
    const GITypeInfo& Class::StaticTypeInfo()                                                                \
    {                                                                                                        \
        static const GClassTypeInfo<Class, Base, Family> info;                                               \
        return info;                                                                                         \
    }                                                                                                        \
    const GITypeInfo& Class::GetTypeInfo() const                                                             \
    {                                                                                                        \
        return StaticTypeInfo();                                                                             \
    }
