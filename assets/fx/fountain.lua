-- A fountain of sparks: they leave the origin upwards, fall back under gravity and fade out; a spark
-- whose alpha has run out (after 2.2 s) expires. Additive quads without a texture, blue to cyan; at
-- most 10,000 live at a time.

SetNumParticles(10000)
SetBlendMode(kBlendAdditiveAlpha)
RequireVelocity()

pPosition:Init(fRange(Vec2(-6, 0), Vec2(6, 0)))
pVelocity:Init(fRange(Vec2(-90, -520), Vec2(90, -380)))
pScale:Init(fRange(2, 4))
pColor:Init(fHsl(Color(fRange(0.5, 0.62), 1, fRange(0.55, 0.8), 0.9)))

SetUpGravity(420)
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(pColor - fTimeScale(Color(0, 0, 0, 0.9 / 2.2)))
Anim(fExpire(fLess(pColor[4], 0)))

local rate = NewParticleGenerator()

function Update(seconds)
    CreateParticles(rate(6000, seconds * 1000))
end
