#!/usr/bin/env python3
"""Reference values for the easing tests (anim_func_test.cpp beside this file).

Evaluates the eleven easing equations independently of the C++ code, at 64-bit precision with
mpmath, rounding to single precision at the points the equations name (u, h, v, the phase and the
results of sin, cos, sqrt and 2^x) and at the end. Prints one C++ table row per function and mode.
"""
from mpmath import mp, mpf, sin, cos, sqrt, floor
import struct

mp.prec = 64

def R(x):
    """Round to single precision (24-bit mantissa, nearest even)."""
    with mp.workprec(24):
        y = +mpf(x)
    return mpf(y)

def F(v):
    """A Python float as the single-precision constant C++ writes."""
    return mpf(struct.unpack('f', struct.pack('f', v))[0])

HALF_PI, PI, TWO_PI = F(1.5707964), F(3.1415927), F(6.2831855)
K, K1, KIO, KIO1 = F(1.70158), F(2.70158), F(2.5949094), F(3.5949094)
P03, P045 = F(0.3), F(0.45000002)
B1, B2, B15, B225, B2625 = (F(x / 2.75) for x in (1.0, 2.0, 1.5, 2.25, 2.625))
B25 = mpf(2.5 / 2.75)

def pow2(x): return R(mpf(2) ** R(x))
def Sin(x): return R(sin(R(x)))
def Cos(x): return R(cos(R(x)))
def Sqrt(x): return R(sqrt(R(x)))

def u(t, d): return R(t / d)
def h(t, d): return R(t / (d * mpf(0.5)))

def linear(t, b, c, d): return R(c * t / d + b)
LINEAR = (linear, linear, linear)

def quad_in(t, b, c, d): U = u(t, d); return R(c * U * U + b)
def quad_out(t, b, c, d): U = u(t, d); return R(b - c * U * (U - 2))
def quad_io(t, b, c, d):
    H = h(t, d)
    if H < 1: return R(b + c / 2 * H * H)
    v = R(H - 1); return R(b - c / 2 * (v * (v - 2) - 1))

def power(n, out_sign):
    def fin(t, b, c, d): return R(c * u(t, d) ** n + b)
    def fout(t, b, c, d):
        v = R(t / d - 1)
        return R(c * (v ** n + 1) + b) if out_sign > 0 else R(b - c * (v ** n - 1))
    def fio(t, b, c, d):
        H = h(t, d)
        if H < 1: return R(b + c / 2 * H ** n)
        v = R(H - 2)
        return R(b + c / 2 * (v ** n + 2)) if out_sign > 0 else R(b - c / 2 * (v ** n - 2))
    return (fin, fout, fio)

def sine_in(t, b, c, d): x = R(t / d * HALF_PI); return R(c - c * Cos(x) + b)
def sine_out(t, b, c, d): x = R(t / d * HALF_PI); return R(c * Sin(x) + b)
def sine_io(t, b, c, d): x = R(t * PI / d); return R(b - c / 2 * (Cos(x) - 1))

def expo_in(t, b, c, d):
    if t == 0: return b
    return R(c * pow2(R(10 * (t / d - 1))) + b)
def expo_out(t, b, c, d):
    if t == d: return R(b + c)
    return R(c * (1 - pow2(R(-10 * t / d))) + b)
def expo_io(t, b, c, d):
    if t == 0: return b
    if t == d: return R(b + c)
    H = h(t, d)
    if H < 1: return R(c / 2 * pow2(R(10 * (H - 1))) + b)
    v = R(H - 1); return R(c / 2 * (2 - pow2(R(-10 * v))) + b)

def circ_in(t, b, c, d): U = u(t, d); return R(b - c * (Sqrt(R(1 - U * U)) - 1))
def circ_out(t, b, c, d): v = R(t / d - 1); return R(c * Sqrt(R(1 - v * v)) + b)
def circ_io(t, b, c, d):
    H = h(t, d)
    if H < 1: return R(b - c / 2 * (Sqrt(R(1 - H * H)) - 1))
    v = R(H - 2); return R(c / 2 * (Sqrt(R(1 - v * v)) + 1) + b)

def back_in(t, b, c, d): U = u(t, d); return R(c * U * U * (K1 * U - K) + b)
def back_out(t, b, c, d): v = R(t / d - 1); return R(c * (v * v * (K1 * v + K) + 1) + b)
def back_io(t, b, c, d):
    H = h(t, d)
    if H < 1: return R(c / 2 * H * H * (KIO1 * H - KIO) + b)
    v = R(H - 2); return R(c / 2 * (v * v * (KIO1 * v + KIO) + 2) + b)

def phase(v, d, period):
    p = R(period * d); s = R(p * mpf(0.25))
    return R((v * d - s) * TWO_PI / p)
def el_in(t, b, c, d):
    if t == 0: return b
    U = u(t, d)
    if U == 1: return R(b + c)
    v = R(U - 1); x = phase(v, d, P03)
    return R(b - R(c * pow2(R(10 * v))) * Sin(x))
def el_out(t, b, c, d):
    if t == 0: return b
    U = u(t, d)
    if U == 1: return R(b + c)
    x = phase(U, d, P03)
    return R(c * pow2(R(-10 * U)) * Sin(x) + c + b)
def el_io(t, b, c, d):
    if t == 0: return b
    H = h(t, d)
    if H == 2: return R(b + c)
    v = R(H - 1); x = phase(v, d, P045)
    if H < 1: return R(b - R(c * pow2(R(10 * v))) * Sin(x) * mpf(0.5))
    return R(R(c * pow2(R(-10 * v))) * Sin(x) * mpf(0.5) + c + b)

def bounce_out(t, b, c, d):
    U = u(t, d)
    if U < B1: return R(mpf(7.5625) * U * U * c + b)
    if U < B2: v = R(U - B15); return R(c * (mpf(7.5625) * v * v + mpf(0.75)) + b)
    if U < B25: v = R(U - B225); return R(c * (mpf(7.5625) * v * v + mpf(0.9375)) + b)
    v = R(U - B2625); return R(c * (mpf(7.5625) * v * v + mpf(0.984375)) + b)
def bounce_in(t, b, c, d): return R(c - bounce_out(R(d - t), 0, c, d) + b)
def bounce_io(t, b, c, d):
    if t < d * mpf(0.5): return R(bounce_in(R(2 * t), 0, c, d) * mpf(0.5) + b)
    return R(bounce_out(R(2 * t - d), 0, c, d) * mpf(0.5) + c * mpf(0.5) + b)

FUNCTIONS = [
    ("Linear", LINEAR), ("Back", (back_in, back_out, back_io)),
    ("Bounce", (bounce_in, bounce_out, bounce_io)), ("Circ", (circ_in, circ_out, circ_io)),
    ("Cubic", power(3, 1)), ("Elastic", (el_in, el_out, el_io)), ("Expo", (expo_in, expo_out, expo_io)),
    ("Quad", (quad_in, quad_out, quad_io)), ("Quart", power(4, -1)), ("Quint", power(5, 1)),
    ("Sine", (sine_in, sine_out, sine_io)),
]
TIMES = [0, 1, 250, 363, 364, 500, 727, 728, 909, 910, 999, 1000]
B, C, D = F(10), F(-40), F(1000)

if __name__ == "__main__":
    for name, modes in FUNCTIONS:
        for mode, fn in enumerate(modes, 1):
            values = ", ".join("%.9g" % float(fn(F(t), B, C, D)) for t in TIMES)
            print('{"%s", %d, {%s}},' % (name, mode, values))
