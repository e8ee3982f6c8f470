#include "settings.h"

#include <algorithm>
#include <fstream>

namespace lauvika {

LauncherSettings DefaultSettings(Build build) {
    const bool plain = build == Build::kPlain;
    return {
        "start.html",
        "zorbel\\vrel\\jre\\bin\\javaw.exe",
        std::string("-classpath jre\\lib\\rt.jar;jre\\lib;jre\\bin;.\\brokan.jar ") +
            (plain ? "Middleware" : "Brokan") + " brokan.ini",
        "zorbel\\vrel",
        plain ? "plugins\\install\\setup.exe" : "Start\\help.html",
    };
}

void StripControlChars(std::string& line) {
    std::erase_if(line, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 32 || b == 127;
    });
}

LauncherSettings ReadSettings(const std::string& path, Build build) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return DefaultSettings(build);
    LauncherSettings s;
    for (std::string* field : {&s.startPage, &s.middlewareProgram, &s.middlewareArguments,
                               &s.middlewareDirectory, &s.setupDocument}) {
        if (!std::getline(file, *field)) field->clear();
        StripControlChars(*field);
    }
    return s;
}

std::string ProgramDirectory(const std::string& programPath) {
    const std::size_t slash = programPath.rfind('/');
    return slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
}

std::string JoinTarget(const std::string& dir, const std::string& field) {
    std::string target = dir + field;
    std::replace(target.begin() + static_cast<std::ptrdiff_t>(dir.size()), target.end(), '\\', '/');
    return target;
}

}  // namespace lauvika
