// The clip files of a style's data folder that the style looked for and cannot lay, gathered as
// it reads them, and the remarks that name them: one line for every file that is missing, one
// for each file that is there but gives no length, with what is wrong with it. Every style that
// goes on without such a clip says so in these words.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "effects/ZebReader.h"

namespace style {

class UnusableClipFiles {
 public:
  // Notes clip file `file` (its name in the data folder, ".zeb" included) as missing, or as
  // there but unusable for `problem` (words that follow its name: "is damaged (it ends inside a
  // record)"; empty for a file whose length is not above 0). Each file is noted once.
  void Missing(const std::string& file);
  void Unusable(const std::string& file, const std::string& problem);
  // Notes the file when `length` is no length above 0, by what ReadZebLength said of it.
  void Note(const std::string& file, const ZebLength& length);

  bool Empty() const { return missing_.empty() && unusable_.empty(); }

  // For the data folder `folder` (shown as given, ending with its separator): "'<folder>' lacks
  // a.zeb, b.zeb: those clips are not laid" when any file is missing, then "the clip file
  // '<folder><file>' <problem>: that clip is not laid" for each unusable one, in the order noted.
  std::vector<std::string> Remarks(const std::string& folder) const;

 private:
  bool Noted(const std::string& file) const;

  std::vector<std::string> missing_;
  std::vector<std::pair<std::string, std::string>> unusable_;
};

}  // namespace style
