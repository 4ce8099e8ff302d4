#pragma once

// Kind tests written by hand, without RTTI. A class token is the address of the class's own
// static ClassId function: unique per class, with no registry. IsKindOf answers true for the
// token of the class or, through the base class's IsKindOf, of one of its bases.
//
// The header declares `static const void* ClassId();`, `bool IsKindOf(const void*) const` and,
// where the class has it, `bool IsKindOfClass(const void*) const` (the same answer); the source
// defines them with KV_DEFINE_KIND(TClass, TBase), or KV_DEFINE_KIND(TClass) for a root class.

namespace KV50
{

using TClassToken = const void*;

template <typename Class> TClassToken ClassTokenOf()
{
    return reinterpret_cast<TClassToken>(&Class::ClassId);
}

// The base class's own answer, bypassing the object's override.
template <typename Base, typename Class> bool BaseIsKindOf(const Class& object, TClassToken token)
{
    return object.Base::IsKindOf(token);
}

// The class's own token, else what its base (none or one) answers.
template <typename Class, typename... Base> bool IsKindOrBase(const Class& object, TClassToken token)
{
    if (token != nullptr && token == Class::ClassId()) return true;
    return (false || ... || BaseIsKindOf<Base>(object, token));
}

} // namespace KV50

#define KV_DEFINE_CLASS_ID(Class)                                                                            \
    ::KV50::TClassToken Class::ClassId()                                                                     \
    {                                                                                                        \
        return ::KV50::ClassTokenOf<Class>();                                                                \
    }

// IsKindOf of a class with no kind base (Class alone) or with one (Class, Base).
#define KV_DEFINE_KIND_OF(Class, ...)                                                                        \
    bool Class::IsKindOf(::KV50::TClassToken token) const                                                    \
    {                                                                                                        \
        return ::KV50::IsKindOrBase<Class __VA_OPT__(, ) __VA_ARGS__>(*this, token);                         \
    }

#define KV_DEFINE_KIND_OF_CLASS(Class)                                                                       \
    bool Class::IsKindOfClass(::KV50::TClassToken token) const                                               \
    {                                                                                                        \
        return IsKindOf(token);                                                                              \
    }

// ClassId, IsKindOf and IsKindOfClass.
#define KV_DEFINE_KIND(Class, ...)                                                                           \
    KV_DEFINE_CLASS_ID(Class)                                                                                \
    KV_DEFINE_KIND_OF(Class __VA_OPT__(, ) __VA_ARGS__)                                                      \
    KV_DEFINE_KIND_OF_CLASS(Class)
