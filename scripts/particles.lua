-- The particle description library. Effect scripts describe particles with ordinary Lua arithmetic on
-- particle attributes (member references) and expression values; the operators below turn it into
-- expression tables {cmd = name, params = {...}} that the particle system compiles into node
-- programs. Every fresh particle state runs this once, after the system's natives are bound.
--
-- Side effects effect scripts must not rely on: the globals t, base, size, sizes, ParticlesPerSecond
-- and pVelocity are overwritten here.

kBlendNormal = 0
kBlendOpaque = 1
kBlendAdditiveAlpha = 2
kBlendSubtractive = 3
kBlendMultiplicative = 4
kBlendMode = "blendmode"

ValueMT = {}

function CreateValue(name, args)
    t = { cmd = name, params = args }
    setmetatable(t, ValueMT)
    return t
end

function CompileParameters(list)
    sizes = {}
    table.foreachi(list, function(i, p)
        sizes[i] = CompileParam(p)
    end)
    return sizes
end

local function Binary(name)
    return function(a, b)
        return CreateValue(name, { a, b })
    end
end

-- Lua 5.1 hands the operand of a unary minus over twice; the second copy is not an operand.
local function Negate(a)
    return CreateValue("unm", { a })
end

-- Expression values and member references combine alike.
for _, mt in ipairs({ ValueMT, ParticleMemberMT }) do
    mt.__add = Binary("add")
    mt.__sub = Binary("sub")
    mt.__mul = Binary("mul")
    mt.__div = Binary("div")
    mt.__unm = Negate
    mt.__lt = Binary("lt")
    mt.__le = Binary("le")
end

ValueMT.__index = function(value, key)
    if type(key) == "number" then
        return CreateValue("vindex", { value, key })
    end
    return ValueMT[key]
end

ParticleMemberMT.__index = function(member, key)
    if type(key) == "number" then
        base, size = GetParticleMemberParts(member)
        return CreateValue("index", { base, key })
    end
    return ParticleMemberMT[key]
end

-- member:Init(p) assigns p to the attribute in the init program, member:Anim(p) in the animation
-- program.
function ParticleMemberMT.Init(member, p)
    base, size = GetParticleMemberParts(member)
    CompileParameters({ CreateValue("assign", { p, base, size }) })
    AccumulateInitStream()
end

function ParticleMemberMT.Anim(member, p)
    base, size = GetParticleMemberParts(member)
    CompileParameters({ CreateValue("assign", { p, base, size }) })
    AccumulateAnimStream()
end

-- Comparisons through < and <= give Lua booleans, so they are built with these.
function fGreater(a, b)
    return fLess(b, a)
end

function fGreaterEqual(a, b)
    return fLessEqual(b, a)
end

-- Both statement forms append to the animation program; member:Init is the init form.
function Init(statement)
    CompileParameters({ statement })
    AccumulateAnimStream()
end

function Anim(statement)
    CompileParameters({ statement })
    AccumulateAnimStream()
end

function Spawn(num)
    CreateParticles(num)
    Create()
end

function Value(x)
    return setmetatable({ x }, ValueMT)
end

function Vec2(x, y)
    return setmetatable({ x, y }, ValueMT)
end

function Vec3(x, y, z)
    return setmetatable({ x, y, z }, ValueMT)
end

function Color(r, g, b, a)
    return setmetatable({ r, g, b, a }, ValueMT)
end

function SetBlendMode(mode)
    SetRendererOption1(kBlendMode, mode)
end

-- A rate generator: called with (particles per second, milliseconds) it answers how many particles
-- are due, carrying the remainder over.
function NewParticleGenerator()
    local accumulator = 0
    ParticlesPerSecond = function(pps, ms)
        accumulator = accumulator + ms
        local n = math.floor(accumulator / 1000 * pps)
        accumulator = accumulator - math.floor(n * 1000 / pps)
        return n
    end
    return ParticlesPerSecond
end

-- A timeout: called with elapsed seconds it answers true once the duration has run out.
function NewTimeout(seconds)
    local duration = seconds
    return function(elapsed)
        if duration < 0 then
            return true
        end
        duration = duration - elapsed
        return false
    end
end

function SetTexture(texture)
    _SetTexture(texture)
end

function RequireVelocity()
    if not pVelocity then
        pVelocity = Allocate(2)
    end
end

-- Velocity grows by accel units per second per second down the screen; scripts move the position
-- by the velocity themselves.
function SetUpGravity(accel)
    RequireVelocity()
    pVelocity:Anim(pVelocity + fTimeScale(Vec2(0, accel)))
end

function Update()
end

-- Placeholders of the effect editor: each answers its default.
function GUI_Slider(default)
    return default
end

function GUI_Texture(default)
    return default
end

function GUI_Select(default)
    return default
end

function GUI_PickTexture(default)
    return default
end

function GUI_ColorPick(r, g, b, a)
    return r, g, b, a
end

function GUI_Graph(t)
    return t
end
