#include "ui/hct.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace lk {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;
constexpr double kPi = std::numbers::pi;

// Rounds half away towards +infinity, as the reference does; std::round would send -0.5 to -1
// and floor(x + 0.5) misrounds 0.49999999999999994.
double roundHalfUp(double x)
{
    const double down = std::floor(x);
    return x - down >= 0.5 ? down + 1.0 : down;
}

double signum(double x) { return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0); }

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

Vec3 multiply(const Vec3 &row, const Mat3 &m)
{
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

// sRGB component 0..255 to linear 0..100.
double linearized(double component)
{
    const double normalized = component / 255.0;
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// Linear 0..100 to sRGB 0..255, unrounded.
double trueDelinearized(double component)
{
    const double normalized = component / 100.0;
    double delinearized;
    if (normalized <= 0.0031308)
        delinearized = normalized * 12.92;
    else
        delinearized = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return delinearized * 255.0;
}

int delinearized(double component)
{
    const double normalized = component / 100.0;
    double delinearized;
    if (normalized <= 0.0031308)
        delinearized = normalized * 12.92;
    else
        delinearized = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return int(std::clamp(roundHalfUp(delinearized * 255.0), 0.0, 255.0));
}

quint32 argbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (quint32(r & 255) << 16) | (quint32(g & 255) << 8) | quint32(b & 255);
}

quint32 argbFromLinrgb(const Vec3 &linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::pow(t, 1.0 / 3.0) : (kappa * t + 16) / 116;
}

double labInvf(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

quint32 argbFromLstar(double lstar)
{
    const int component = delinearized(Hct::yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

// CAM16 viewing conditions of the default environment: D65 white, a background of L* 50,
// average surround, adapting luminance of a grey world lit at 200 lux.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    Vec3 rgbD;
};

const ViewingConditions &defaultConditions()
{
    static const ViewingConditions vc = [] {
        const Vec3 white{95.047, 100.0, 108.883};
        const double adaptingLuminance = (200.0 / kPi) * Hct::yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
        const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
        const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;
        const double f = 0.8 + surround / 10.0;
        const auto lerp = [](double a, double b, double t) { return (1.0 - t) * a + t * b; };
        const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0)
                                  : lerp(0.525, 0.59, (f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        const Vec3 rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d,
                        d * (100.0 / bW) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        const double n = Hct::yFromLstar(backgroundLstar) / white[1];
        const double z = 1.48 + std::sqrt(n);
        const double nbb = 0.725 / std::pow(n, 0.2);
        const Vec3 factors{std::pow((fl * rgbD[0] * rW) / 100.0, 0.42),
                           std::pow((fl * rgbD[1] * gW) / 100.0, 0.42),
                           std::pow((fl * rgbD[2] * bW) / 100.0, 0.42)};
        Vec3 rgbA;
        for (int i = 0; i < 3; ++i)
            rgbA[i] = (400.0 * factors[i]) / (factors[i] + 27.13);
        const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        return ViewingConditions{n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
    }();
    return vc;
}

struct Cam16 {
    double hue;
    double chroma;
};

Cam16 cam16FromArgb(quint32 argb)
{
    const ViewingConditions &vc = defaultConditions();
    const double redL = linearized((argb >> 16) & 255);
    const double greenL = linearized((argb >> 8) & 255);
    const double blueL = linearized(argb & 255);
    const double x = 0.41233895 * redL + 0.35762064 * greenL + 0.18051042 * blueL;
    const double y = 0.2126 * redL + 0.7152 * greenL + 0.0722 * blueL;
    const double z = 0.01932141 * redL + 0.11916382 * greenL + 0.95034478 * blueL;
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;
    const double rAF = std::pow((vc.fl * std::abs(rD)) / 100.0, 0.42);
    const double gAF = std::pow((vc.fl * std::abs(gD)) / 100.0, 0.42);
    const double bAF = std::pow((vc.fl * std::abs(bD)) / 100.0, 0.42);
    const double rA = (signum(rD) * 400.0 * rAF) / (rAF + 27.13);
    const double gA = (signum(gD) * 400.0 * gAF) / (gAF + 27.13);
    const double bA = (signum(bD) * 400.0 * bAF) / (bAF + 27.13);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double hue = sanitizeDegrees((std::atan2(b, a) * 180.0) / kPi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos((huePrime * kPi) / 180.0 + 2.0) + 3.8);
    const double p1 = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb;
    const double t = (p1 * std::sqrt(a * a + b * b)) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return Cam16{hue, alpha * std::sqrt(j / 100.0)};
}

// --- Solving HCT to sRGB -------------------------------------------------------------------
// First Newton's method on J along the requested hue and chroma; when that lands outside the
// gamut, bisection on the surface of the RGB cube for the most chromatic colour of that hue
// and luminance. Both work in linear RGB scaled and discounted for the default conditions.

constexpr Mat3 kScaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};
constexpr Mat3 kLinrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};
constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// Linear values at which an sRGB component crosses from one 8-bit value to the next.
const std::array<double, 255> &criticalPlanes()
{
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> result;
        for (int i = 0; i < 255; ++i)
            result[i] = linearized(i + 0.5);
        return result;
    }();
    return planes;
}

double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double hueOf(const Vec3 &linrgb)
{
    const Vec3 scaled = multiply(linrgb, kScaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

Vec3 lerpPoint(const Vec3 &source, double t, const Vec3 &target)
{
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis)
{
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return lerpPoint(source, t, target);
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// The n-th of the twelve edges of the RGB cube, cut by the plane of luminance y; {-1,-1,-1}
// when that edge does not reach y.
Vec3 nthVertex(double y, int n)
{
    const double kR = kYFromLinrgb[0];
    const double kG = kYFromLinrgb[1];
    const double kB = kYFromLinrgb[2];
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    const Vec3 none{-1.0, -1.0, -1.0};
    if (n < 4) {
        const double g = coordA, b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : none;
    }
    if (n < 8) {
        const double b = coordA, r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : none;
    }
    const double r = coordA, g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : none;
}

std::array<Vec3, 2> bisectToSegment(double y, double targetHue)
{
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

Vec3 bisectToLimit(double y, double targetHue)
{
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            lPlane = int(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = int(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlanes()[mPlane], right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// 0 when the colour is out of gamut (black is never asked for here: tone 0 is handled first).
quint32 findResultByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions &vc = defaultConditions();
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                          inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(scaled, kLinrgbFromScaledDiscount);
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1]
                           + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0)
            return 0;
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return argbFromLinrgb(linrgb);
        }
        // Newton's step on J, using f(J) ~ J^2 near the answer.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

} // namespace

Hct::Hct(quint32 argb) : _argb(argb)
{
    const Cam16 cam = cam16FromArgb(argb);
    _hue = cam.hue;
    _chroma = cam.chroma;
    _tone = lstarFromArgb(argb);
}

Hct Hct::fromArgb(quint32 argb) { return Hct(argb); }

Hct Hct::from(double hue, double chroma, double tone) { return Hct(solveToArgb(hue, chroma, tone)); }

quint32 Hct::solveToArgb(double hue, double chroma, double tone)
{
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    const double hueRadians = sanitizeDegrees(hue) / 180 * kPi;
    const double y = yFromLstar(tone);
    if (const quint32 exact = findResultByJ(hueRadians, chroma, y))
        return exact;
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

double Hct::yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double Hct::lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double Hct::lstarFromArgb(quint32 argb)
{
    const double y = 0.2126 * linearized((argb >> 16) & 255) + 0.7152 * linearized((argb >> 8) & 255)
                     + 0.0722 * linearized(argb & 255);
    return 116.0 * labF(y / 100.0) - 16.0;
}

} // namespace lk
