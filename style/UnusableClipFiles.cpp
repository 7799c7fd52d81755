/*
 * Keeps two lists in the order files are noted: missing names, and unusable name-problem pairs. It
 * turns them into remark lines. Missing, Unusable and Note all check Noted first, so a file lands
 * in at most one list, and only once.
 */
#include "style/UnusableClipFiles.h"

#include <algorithm>

namespace style {

// Searches both lists, so a file noted as missing is never noted again as unusable, and the
// reverse.
bool UnusableClipFiles::Noted(const std::string& file) const {
  return std::find(missing_.begin(), missing_.end(), file) != missing_.end() ||
         std::any_of(unusable_.begin(), unusable_.end(), [&](const auto& u) { return u.first == file; });
}

void UnusableClipFiles::Missing(const std::string& file) {
  if (!Noted(file)) missing_.push_back(file);
}

void UnusableClipFiles::Unusable(const std::string& file, const std::string& problem) {
  // An empty problem gets the default words, so the remark reads "the clip file '<folder>a.zeb'
  // has no length above 0".
  if (!Noted(file)) unusable_.emplace_back(file, problem.empty() ? "has no length above 0" : problem);
}

void UnusableClipFiles::Note(const std::string& file, const ZebLength& length) {
  // The comparison is false for a NaN as well as for 0 and below, so a NaN length is also noted.
  if (length.seconds > 0.0f) return;
  if (length.missing) {
    Missing(file);
  } else {
    Unusable(file, length.problem);
  }
}

std::vector<std::string> UnusableClipFiles::Remarks(const std::string& folder) const {
  std::vector<std::string> lines;
  if (!missing_.empty()) {
    std::string names;
    // The separator goes only between names: a.zeb then b.zeb gives "a.zeb, b.zeb".
    for (const std::string& file : missing_) names += (names.empty() ? "" : ", ") + file;
    lines.push_back("'" + folder + "' lacks " + names + ": those clips are not laid");
  }
  for (const auto& [file, problem] : unusable_)
    lines.push_back("the clip file '" + folder + file + "' " + problem + ": that clip is not laid");
  return lines;
}

}  // namespace style
