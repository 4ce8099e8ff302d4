-- A fountain of sparks: they leave the origin upwards, fall back under gravity, and fade out before
-- they expire. Additive quads without a texture, blue to cyan; at most 10,000 live at a time.

SetNumParticles(10000)
SetBlendMode(kBlendAdditiveAlpha)

RequireVelocity()
pAge = Allocate(1)

pPosition:Init(fRange(Vec2(-6, 0), Vec2(6, 0)))
pVelocity:Init(fRange(Vec2(-90, -520), Vec2(90, -380)))
pScale:Init(fRange(2, 4))
pColor:Init(fHsl(Color(fRange(0.5, 0.62), 1, fRange(0.55, 0.8), 0.9)))
pAge:Init(0)

SetUpGravity(420)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pAge:Anim(pAge + fTimeScale(1))
pColor:Anim(fAlpha(pColor, fFade(pAge, 0.9, 1.4, 0.9, 0.8, 0)))
Anim(fExpire(fLess(2.2, pAge)))

local rate = NewParticleGenerator()

function Update(seconds)
    CreateParticles(rate(6000, seconds * 1000))
end
