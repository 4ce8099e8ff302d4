-- Twinkles over a title: small golden sparks appear anywhere over a 150 x 30 box around the effect
-- sprite's place on screen (dLocus), drift upwards and fade out within about a second. Additive quads
-- without a texture; at most 300 live at a time.

SetNumParticles(300)
SetBlendMode(kBlendAdditiveAlpha)
RequireVelocity()

pPosition:Init(dLocus + fRange(Vec2(-75, -15), Vec2(75, 15)))
pVelocity:Init(fRange(Vec2(-6, -30), Vec2(6, -12)))
pScale:Init(fRange(3, 5))
pColor:Init(fHsl(Color(fRange(0.1, 0.14), 1, fRange(0.55, 0.7), 0.9)))

pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(pColor - fTimeScale(Color(0, 0, 0, 0.9)))
Anim(fExpire(fLess(pColor[4], 0)))

local rate = NewParticleGenerator()

function Update(seconds)
    CreateParticles(rate(60, seconds * 1000))
end
