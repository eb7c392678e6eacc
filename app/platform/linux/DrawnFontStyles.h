#pragma once

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>
#include <vector>

namespace glimmet {

// The fonts fontconfig offers this process, narrowed to the faces its windows draw. The toolkit's
// font database keeps a record of every face fontconfig lists, for the life of the process: with
// a desktop's whole Noto family (2,620 faces) that is 2 MiB of small blocks, with the holes the
// listing leaves between them. The windows draw the system fonts at regular, medium, semibold,
// bold and black, normal width: the static faces of other widths and weights go (three in four
// there), every family and every character the machine covers stays.
class DrawnFontStyles {
  public:
    struct ConfigRelease {
        void operator()(FcConfig* config) const { FcConfigDestroy(config); }
    };
    using Config = std::unique_ptr<FcConfig, ConfigRelease>;

    // The configuration of `baseFile` (empty: the machine's, as fontconfig finds it) with those
    // faces left out; the faces of `keptFamilies` all stay. Null where fontconfig fails.
    static Config configuration(const std::vector<std::string>& keptFamilies,
                                const std::string& baseFile = {});

    // Makes that configuration the process's own. Before the toolkit's font database is first
    // filled: it lists the faces once. Changes nothing and returns false where it fails.
    static bool useForProcess(const std::vector<std::string>& keptFamilies);

    // The rules that leave those faces out, as fontconfig reads them.
    static std::string rules(const std::vector<std::string>& keptFamilies);
};

}  // namespace glimmet
