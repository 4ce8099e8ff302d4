/*
 * Wraps Box2D behind small types. GPhysWorld owns each body and joint wrapper in vectors of unique
 * pointers, so wrapper addresses stay fixed while the vectors grow. Each b2Body's user data holds
 * its wrapper, which lets fixtures found by Query lead back to a GPhysBody. Destroying a body
 * first drops the wrappers of its joints, which Box2D frees along with the body. TDrawBridge
 * converts Box2D's debug-draw calls into GIPhysDebugDraw calls, and the ground body that anchors
 * mouse joints is created on first use.
 */
#include "game/minigames/phys_world.h"

#include <box2d/box2d.h>

#include <algorithm>

using namespace KV50;

namespace
{

b2Vec2 ToB2(TVec2 v)
{
    return b2Vec2(v.x, v.y);
}

TVec2 FromB2(const b2Vec2& v)
{
    return TVec2(v.x, v.y);
}

TColor FromB2(const b2Color& c)
{
    // Box2D's alpha is dropped, so every colour is forced opaque.
    return TColor{c.r, c.g, c.b, 1.0f};
}

GPhysBody* Wrapper(b2Body* body)
{
    // The wrapper pointer comes from the user data that CreateBody stored, and a null body gives
    // null.
    return body ? reinterpret_cast<GPhysBody*>(body->GetUserData().pointer) : nullptr;
}

// Collects fixtures until the capacity is reached.
class TQuery final : public b2QueryCallback
{
public:
    explicit TQuery(int32_t capacity) : mCapacity(capacity) {}
    bool ReportFixture(b2Fixture* fixture) override
    {
        // This guards against a call made after the list is already full.
        if (int32_t(found.size()) >= mCapacity) return false;
        found.push_back(fixture);
        // Returning false stops Box2D's query, so a capacity of 10 ends the search on the tenth
        // fixture.
        return int32_t(found.size()) < mCapacity;
    }
    std::vector<b2Fixture*> found;

private:
    int32_t mCapacity;
};

} // namespace

// Hands Box2D's drawing calls on in the world's own types.
class GPhysWorld::TDrawBridge final : public b2Draw
{
public:
    // SetDebugDraw installs the bridge in the world only while a target is set, so calls never
    // reach a null target.
    GIPhysDebugDraw* target = nullptr;

    void DrawPolygon(const b2Vec2* vertices, int32_t count, const b2Color& colour) override
    {
        target->DrawPolygon(Converted(vertices, count), count, FromB2(colour));
    }
    void DrawSolidPolygon(const b2Vec2* vertices, int32_t count, const b2Color& colour) override
    {
        target->DrawSolidPolygon(Converted(vertices, count), count, FromB2(colour));
    }
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override
    {
        target->DrawCircle(FromB2(centre), radius, FromB2(colour));
    }
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis,
                         const b2Color& colour) override
    {
        target->DrawSolidCircle(FromB2(centre), radius, FromB2(axis), FromB2(colour));
    }
    void DrawSegment(const b2Vec2& from, const b2Vec2& to, const b2Color& colour) override
    {
        target->DrawSegment(FromB2(from), FromB2(to), FromB2(colour));
    }
    void DrawTransform(const b2Transform& xf) override
    {
        // The rotation's x and y axes are passed as the frame's two columns.
        target->DrawXForm(FromB2(xf.p), FromB2(xf.q.GetXAxis()), FromB2(xf.q.GetYAxis()));
    }
    // Points are not passed on to the target.
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

private:
    const TVec2* Converted(const b2Vec2* vertices, int32_t count)
    {
        // One buffer is reused for every call, so the returned pointer is valid only until the
        // next conversion. A negative count gives an empty buffer.
        mVertices.resize(size_t(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i)
            mVertices[size_t(i)] = FromB2(vertices[i]);
        return mVertices.data();
    }
    std::vector<TVec2> mVertices;
};

// ---- Bodies, shapes, joints ------------------------------------------------------------------------

void GPhysBody::CreateBoxShape(const GPhysBoxDef& def)
{
    b2PolygonShape box;
    // The box is centred on the body's origin and not rotated.
    box.SetAsBox(def.halfWidth, def.halfHeight);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = def.density;
    fixture.friction = def.friction;
    fixture.restitution = def.restitution;
    // For a dynamic body with a density above zero, Box2D updates the mass as the fixture is
    // added.
    mBody->CreateFixture(&fixture);
}

void GPhysBody::SetMassFromShapes()
{
    mBody->ResetMassData();
}

void GPhysBody::SetXForm(TVec2 position, float angle)
{
    mBody->SetTransform(ToB2(position), angle);
    // Waking the body makes it simulate from its new pose instead of staying asleep there.
    mBody->SetAwake(true);
}

void GPhysBody::WakeUp()
{
    mBody->SetAwake(true);
}

TVec2 GPhysBody::GetPosition() const
{
    return FromB2(mBody->GetPosition());
}

float GPhysBody::GetAngle() const
{
    return mBody->GetAngle();
}

TVec2 GPhysBody::GetLinearVelocity() const
{
    return FromB2(mBody->GetLinearVelocity());
}

void GPhysBody::SetLinearVelocity(TVec2 velocity)
{
    mBody->SetLinearVelocity(ToB2(velocity));
}

float GPhysBody::GetAngularVelocity() const
{
    return mBody->GetAngularVelocity();
}

void GPhysBody::SetAngularVelocity(float velocity)
{
    mBody->SetAngularVelocity(velocity);
}

float GPhysBody::GetMass() const
{
    return mBody->GetMass();
}

bool GPhysBody::IsSleeping() const
{
    // A body counts as sleeping exactly when Box2D reports it as not awake.
    return !mBody->IsAwake();
}

bool GPhysBody::IsDynamic() const
{
    return mBody->GetType() == b2_dynamicBody;
}

GPhysBody* GPhysShape::GetBody() const
{
    return Wrapper(mFixture->GetBody());
}

bool GPhysShape::TestPoint(TVec2 point) const
{
    return mFixture->TestPoint(ToB2(point));
}

void GPhysMouseJoint::SetTarget(TVec2 target)
{
    mJoint->SetTarget(ToB2(target));
}

TVec2 GPhysMouseJoint::GetAnchor1() const
{
    return FromB2(mJoint->GetAnchorA());
}

TVec2 GPhysMouseJoint::GetAnchor2() const
{
    return FromB2(mJoint->GetAnchorB());
}

GPhysBody* GPhysMouseJoint::GetBody2() const
{
    return Wrapper(mJoint->GetBodyB());
}

// ---- The world -----------------------------------------------------------------------------------------

GPhysWorld::GPhysWorld(TVec2 lowerBound, TVec2 upperBound, TVec2 gravity, bool doSleep)
    : mWorld(std::make_unique<b2World>(ToB2(gravity))), mDraw(std::make_unique<TDrawBridge>()),
      mLower(lowerBound), mUpper(upperBound)
{
    // The bounds are only stored; Box2D is given just the gravity and the sleep flag.
    mWorld->SetAllowSleeping(doSleep);
}

GPhysWorld::~GPhysWorld()
{
    // The world frees its bodies and joints itself; the wrappers go after it.
    mWorld.reset();
}

void GPhysWorld::SetWarmStarting(bool on)
{
    mWorld->SetWarmStarting(on);
}

void GPhysWorld::SetContinuousPhysics(bool on)
{
    mWorld->SetContinuousPhysics(on);
}

GPhysBody* GPhysWorld::CreateBody(const GPhysBodyDef& def)
{
    b2BodyDef body;
    body.type = def.isDynamic ? b2_dynamicBody : b2_staticBody;
    body.position = ToB2(def.position);
    body.angle = def.angle;
    body.linearDamping = def.linearDamping;
    body.angularDamping = def.angularDamping;
    body.allowSleep = def.allowSleep;
    // A def marked as sleeping starts the body asleep.
    body.awake = !def.isSleeping;
    body.fixedRotation = def.fixedRotation;
    body.bullet = def.isBullet;
    // The wrapper is created first so that its address can go into the user data before the b2Body
    // exists.
    mBodies.push_back(std::unique_ptr<GPhysBody>(new GPhysBody(nullptr)));
    GPhysBody* wrapper = mBodies.back().get();
    body.userData.pointer = reinterpret_cast<uintptr_t>(wrapper);
    wrapper->mBody = mWorld->CreateBody(&body);
    return wrapper;
}

void GPhysWorld::DestroyBody(GPhysBody* body)
{
    if (!body) return;
    // Box2D destroys the joints with the body: their wrappers go too.
    for (b2JointEdge* edge = body->mBody->GetJointList(); edge; edge = edge->next)
        std::erase_if(mJoints, [&](const std::unique_ptr<GPhysMouseJoint>& joint)
                      { return static_cast<b2Joint*>(joint->mJoint) == edge->joint; });
    // Clearing the ground pointer makes GetGroundBody create a fresh ground body next time.
    if (body == mGround) mGround = nullptr;
    mWorld->DestroyBody(body->mBody);
    // The wrapper is freed last, so the caller's pointer is invalid after this call.
    std::erase_if(mBodies, [&](const std::unique_ptr<GPhysBody>& owned) { return owned.get() == body; });
}

GPhysBody* GPhysWorld::GetGroundBody()
{
    // A default def gives a static body at the origin, made once and then reused.
    if (!mGround) mGround = CreateBody(GPhysBodyDef{});
    return mGround;
}

int32_t GPhysWorld::GetBodyCount() const
{
    // The count includes the ground body and the static bodies, not only the boxes.
    return mWorld->GetBodyCount();
}

std::vector<GPhysShape> GPhysWorld::Query(TVec2 lower, TVec2 upper, int32_t capacity)
{
    TQuery query(capacity);
    b2AABB box;
    box.lowerBound = ToB2(lower);
    box.upperBound = ToB2(upper);
    // A capacity of zero or less returns an empty list without querying. Broad-phase boxes can be
    // larger than the shapes, so callers test the exact shape afterwards.
    if (capacity > 0) mWorld->QueryAABB(&query, box);
    std::vector<GPhysShape> shapes;
    for (b2Fixture* fixture : query.found)
        shapes.push_back(GPhysShape(fixture));
    return shapes;
}

GPhysMouseJoint* GPhysWorld::CreateMouseJoint(GPhysBody* body, TVec2 target, float maxForce,
                                              float frequencyHz, float dampingRatio)
{
    GPhysBody* ground = GetGroundBody();
    b2MouseJointDef def;
    def.bodyA = ground->mBody;
    def.bodyB = body->mBody;
    def.collideConnected = false;
    def.target = ToB2(target);
    def.maxForce = maxForce;
    // Because the ground body has no mass, the spring uses the box's own mass. For example, 0.59
    // kg at 5 Hz gives a stiffness of about 0.59 × (2π·5)² ≈ 583 N/m, and a damping ratio of 0
    // gives no damping.
    b2LinearStiffness(def.stiffness, def.damping, frequencyHz, dampingRatio, def.bodyA, def.bodyB);
    auto* joint = static_cast<b2MouseJoint*>(mWorld->CreateJoint(&def));
    mJoints.push_back(std::unique_ptr<GPhysMouseJoint>(new GPhysMouseJoint(joint)));
    return mJoints.back().get();
}

void GPhysWorld::DestroyJoint(GPhysMouseJoint* joint)
{
    auto found =
        std::find_if(mJoints.begin(), mJoints.end(),
                     [&](const std::unique_ptr<GPhysMouseJoint>& owned) { return owned.get() == joint; });
    // A null or unknown joint is ignored.
    if (found == mJoints.end()) return;
    // The Box2D joint is destroyed before the wrapper that holds its pointer is erased.
    mWorld->DestroyJoint(joint->mJoint);
    mJoints.erase(found);
}

void GPhysWorld::Step(float dt, int32_t iterations)
{
    // The same count is used for both velocity and position iterations.
    mWorld->Step(dt, iterations, iterations);
}

void GPhysWorld::SetDebugDraw(GIPhysDebugDraw* drawer, uint32_t flags)
{
    mDraw->target = drawer;
    mDraw->SetFlags(flags);
    mWorld->SetDebugDraw(drawer ? mDraw.get() : nullptr);
}

void GPhysWorld::DrawDebugData()
{
    // Without a drawer nothing is drawn.
    if (mDraw->target) mWorld->DebugDraw();
}
