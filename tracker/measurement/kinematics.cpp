/*
 * Measures one track of whole-pixel positions. measureTrack smooths the positions with
 * averagePath, takes the lengths of the raw path, the averaged path and the end-to-end chord, and
 * turns them into velocities and their ratios. Lateral displacement and beat frequency come from
 * separate passes over the points. The averaged path has to stay aligned with the positions index
 * by index, because meanLateralDisplacement pairs them that way. Two rules at the end can replace
 * the whole result with zeros.
 */
#include "kinematics.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace kestrin {

namespace {

double norm(const cv::Point& v) {
    return std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
}

// Turning value of two consecutive displacements: the z component of e1 x e2.
long long turning(const cv::Point& e1, const cv::Point& e2) {
    // The casts widen before multiplying, so the product of two large displacements does not
    // overflow int. Only the sign is used by beatCrossTerm.
    return static_cast<long long>(e1.x) * e2.y - static_cast<long long>(e1.y) * e2.x;
}

// length [px] * mpp [um/px] * fps [1/s] / (n - 1) [frames]; 0 when the track has no duration.
float velocity(double lengthPixels, float micronsPerPixel, int fps, std::size_t n) {
    if (n < 2) {
        return 0.0f;
    }
    // n positions span n - 1 frame intervals: 31 positions at 30 fps last one second, so 60 pixels
    // at 0.5 um/px give 30 um/s.
    return static_cast<float>(((lengthPixels * micronsPerPixel) * fps) /
                              static_cast<double>(n - 1));
}

// 100 * numerator / denominator; 0 when the denominator is 0.
float percentRatio(float numerator, float denominator) {
    if (denominator == 0.0f) {
        return 0.0f;
    }
    return static_cast<float>(100.0 * numerator / denominator);
}

} // namespace

int averagingHalfWidth(int fps) {
    // 30 fps gives 6, a window of up to 13 points. Below 5 fps the result is 0 and the averaged
    // path equals the raw one.
    return std::max(0, fps / 5);
}

std::vector<cv::Point> averagePath(const std::vector<cv::Point>& positions, int fps) {
    const int h = averagingHalfWidth(fps);
    const int n = static_cast<int>(positions.size());
    std::vector<cv::Point> average;
    average.reserve(positions.size());
    for (int k = 0; k < n; ++k) {
        // The window stays symmetric about k, so the average is not pulled along the track near
        // its ends. With h = 6, n = 10 and k = 2, J is 2 and points 0 to 4 are averaged. At both
        // ends J is 0, so the averaged path starts and ends on the raw positions.
        const int J = std::min({h, k, n - 1 - k});
        int sx = 0;
        int sy = 0;
        for (int i = k - J; i <= k + J; ++i) {
            sx += positions[i].x;
            sy += positions[i].y;
        }
        // Integer division truncates toward zero.
        average.emplace_back(sx / (2 * J + 1), sy / (2 * J + 1));
    }
    return average;
}

float meanLateralDisplacement(const std::vector<cv::Point>& positions,
                              const std::vector<cv::Point>& average) {
    const std::size_t n = positions.size();
    // The size check also keeps average[k] within bounds in the loop below.
    if (n < 3 || average.size() != n) {
        return 0.0f;
    }
    const double terms = static_cast<double>(n - 2);
    float A = 0.0f;
    for (std::size_t k = 2; k < n; ++k) {
        const cv::Point q = positions[k - 1];
        const cv::Point a = average[k - 2];
        const cv::Point b = average[k];
        const cv::Point u = q - a;
        const cv::Point w = b - a;
        const long long dot = static_cast<long long>(u.x) * w.x + static_cast<long long>(u.y) * w.y;
        // This value stands when the dot product is 0: either u is perpendicular to w and its
        // length is the distance to the line, or one of the two vectors is zero and the distance
        // is to point a.
        double d = norm(u);
        if (dot != 0) {
            // dot != 0 implies |u| > 0 and |w| > 0.
            const double cosine = static_cast<double>(dot) / (norm(u) * norm(w));
            // Rounding can push the cosine of collinear vectors just past 1, where the root would
            // be NaN; the sine is 0 there. For u = (3, 4) and w = (10, 0) the cosine is 0.6, the
            // sine 0.8 and the distance 4.
            const double sine =
                (cosine >= -1.0 && cosine <= 1.0) ? std::sqrt(1.0 - cosine * cosine) : 0.0;
            d = norm(u) * sine;
        }
        // The running mean is rounded to float after every term, so summing in another order or
        // type can change the last digits.
        A = static_cast<float>(A + d / terms);
    }
    return A;
}

float beatCrossTerm(const std::vector<cv::Point>& positions) {
    const std::size_t n = positions.size();
    if (n < 3) {
        return 0.0f;
    }
    int C = 0;
    int P = 0;
    int N = 0;
    long long prev = 0;
    for (std::size_t k = 2; k < n; ++k) {
        const long long c =
            turning(positions[k - 1] - positions[k - 2], positions[k] - positions[k - 1]);
        // Only directly adjacent turns of opposite sign count. A straight step stores 0 in prev
        // and breaks the pair: turning values 2, -1, 0, 3 give one change, counted in N.
        if (prev != 0 && c != 0 && (prev > 0) != (c > 0)) {
            ++C;
            if (c > 0) {
                ++P;
            } else {
                ++N;
            }
        }
        prev = c;
    }
    // There are n - 1 displacements but n - 2 turning values. With 31 positions and 10 changes, X
    // is (10 / 60 + 10 / 29) / 3, about 0.17, which at 30 fps makes a BCF of about 10.2.
    const double steps = static_cast<double>(n - 1);
    const double terms = static_cast<double>(n - 2);
    // X = (C / (2(n-1)) + P / (n-2) + N / (n-2)) / 3
    return static_cast<float>((C / (2.0 * steps) + P / terms + N / terms) / 3.0);
}

float meanDistanceFromCentroid(const std::vector<cv::Point>& positions) {
    const std::size_t n = positions.size();
    if (n == 0) {
        return 0.0f;
    }
    const float count = static_cast<float>(n);
    float gx = 0.0f;
    float gy = 0.0f;
    for (const cv::Point& p : positions) {
        gx += static_cast<float>(p.x) / count;
        gy += static_cast<float>(p.y) / count;
    }
    float E = 0.0f;
    for (const cv::Point& p : positions) {
        const double dx = p.x - static_cast<double>(gx);
        const double dy = p.y - static_cast<double>(gy);
        E = static_cast<float>(E + std::sqrt(dx * dx + dy * dy) / count);
    }
    return E;
}

MotilityParameters measureTrack(const std::vector<cv::Point>& positions,
                                const KinematicsCalibration& calibration) {
    const std::size_t n = positions.size();
    // No duration (one position) or no time base (fps 0): every velocity is 0, so the
    // slow-track rule leaves all eight values 0.
    if (n < 2 || calibration.fps <= 0) {
        return {};
    }
    const float mpp = calibration.micronsPerPixel;
    const int fps = calibration.fps;
    const std::vector<cv::Point> average = averagePath(positions, fps);

    const double Lcurv = cv::arcLength(positions, false);
    const double Lavg = cv::arcLength(average, false);
    const double Lsl = norm(positions.back() - positions.front());

    MotilityParameters m;
    m.VSL = velocity(Lsl, mpp, fps, n);
    m.VCL = velocity(Lcurv, mpp, fps, n);
    m.VAP = velocity(Lavg, mpp, fps, n);
    // The velocities share the same scale and duration, so these ratios are those of the path
    // lengths. They are taken from values already rounded to float.
    m.LIN = percentRatio(m.VSL, m.VCL);
    m.STR = percentRatio(m.VSL, m.VAP);
    m.WOB = percentRatio(m.VAP, m.VCL);
    m.ALH = mpp * meanLateralDisplacement(positions, average);
    m.BCF = static_cast<float>(2.0 * fps * beatCrossTerm(positions));

    // Slow-track rule; a VAP of 0 leaves STR at 0 (percentRatio).
    if (m.VCL < calibration.staticLimit) {
        // Returning a fresh object clears the ratios, ALH and BCF along with the velocities. A VCL
        // exactly at the limit passes.
        return {};
    }
    // Stationary-position rule: a cell wandering about one place is not motile.
    if (meanDistanceFromCentroid(positions) < 0.5f * calibration.meanCellLength) {
        // A mean cell length of 12 pixels sets the limit at 6 pixels, and a mean length of 0 turns
        // the rule off, since no distance is below 0.
        return {};
    }
    return m;
}

} // namespace kestrin
