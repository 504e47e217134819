#pragma once

#include "sample.h"

#include <opencv2/core.hpp>

#include <array>
#include <optional>
#include <vector>

namespace subpop {

// Proposes the default clustering parameters from the normalised objects (K x 8, CV_32F):
// the parameter least correlated with the others (smallest sum of |r| over its column)
// and the one sharing most information with the others (largest sum of mutual
// information). Ties go to the first index; when the correlation sums are all undefined
// (some parameter is constant) the first choice is VCL. One or two flags are set.
// Returns nothing when the pool holds fewer than two cells (`totalCells` <= 1) or the
// matrix is not K x 8 with K >= 1: the caller then keeps its check boxes as they are.
std::optional<ParameterMask> selectDefaultParameters(const cv::Mat& clusterObjects, int totalCells);

// 8 x 8 correlation matrix (CV_64F) of the columns of `objects` (rows are observations),
// ones on the diagonal. Every entry involving a column whose values are all equal is NaN
// (its correlation is 0/0). Empty for a matrix that is not n x 8 with n >= 1.
cv::Mat correlationMatrix(const cv::Mat& objects);

// 8 x 8 mutual-information matrix (CV_32F, zero diagonal) of the columns of `objects`,
// each value quantised to the nearest integer of 100 * v (16-bit, saturating); natural
// logarithms. Empty for a matrix that is not n x 8 with n >= 1.
cv::Mat mutualInformationMatrix(const cv::Mat& objects);

// Relative frequencies of the distinct values of one quantised column (n x 1, CV_16S),
// listed in the order of their first row; each row adds 1/n in single precision.
std::vector<float> valueDistribution(const cv::Mat& column);

// The same for the distinct pairs of values of two quantised columns of equal length.
std::vector<float> jointDistribution(const cv::Mat& first, const cv::Mat& second);

} // namespace subpop
