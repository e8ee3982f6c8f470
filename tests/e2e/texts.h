// Expected printed forms of text values, beside those of numbers in
// harness.h: the head line "\r\r\nContents of <name>\r\r\n\r\r\n" (the text
// printer ends its lines with "\r\n" after the head format's own), then per
// row the label "[<row>,] " (the row number right-aligned in as many places
// as the row count has digits) and every element in double quotes, separated
// by one blank, and "\r\n". A line feed inside a text goes out as "\r\n" too.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zble2e {

// A text value given row by row.
inline std::string TextRows(const std::string& name,
                            const std::vector<std::vector<std::string>>& rows) {
    std::string text = "\r\r\nContents of " + name + "\r\r\n\r\r\n";
    const int width = static_cast<int>(std::to_string(rows.size()).size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        char label[32];
        std::snprintf(label, sizeof label, "[%*zu,] ", width, r + 1);
        text += label;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c > 0) text += ' ';
            text += '"';
            for (char ch : rows[r][c]) {
                if (ch == '\n') text += '\r';
                text += ch;
            }
            text += '"';
        }
        text += "\r\n";
    }
    return text;
}

// A column of texts.
inline std::string Texts(const std::string& name, const std::vector<std::string>& values) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& v : values) rows.push_back({v});
    return TextRows(name, rows);
}

}  // namespace zble2e
