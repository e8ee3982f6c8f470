/*
 * Builds the list once, at construction, and turns the dialog's commands into launcher calls.
 * books_ keeps the scan order while items_ is sorted, so a list position reaches its path through
 * the item's book index. The launcher is held by reference and must outlive the dialog.
 */
#include "dialog.h"

#include <algorithm>
#include <cctype>

namespace lauvika {

namespace {

// The list box order: letters compared without regard to case, then the
// bytes, then the scan order.
bool Before(const StartDialog::Item& a, const StartDialog::Item& b) {
    // tolower is undefined for most negative values, which a plain char can hold.
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    const bool less =
        std::lexicographical_compare(a.title.begin(), a.title.end(), b.title.begin(), b.title.end(),
                                     [&](char x, char y) { return lower(x) < lower(y); });
    const bool more =
        std::lexicographical_compare(b.title.begin(), b.title.end(), a.title.begin(), a.title.end(),
                                     [&](char x, char y) { return lower(x) < lower(y); });
    // Both are false when only case differs: "Zoo" and "zoo" go on to the bytes, where Z (90)
    // precedes z (122).
    if (less != more) return less;
    if (a.title != b.title) return a.title < b.title;
    return a.book < b.book;
}

}  // namespace

StartDialog::StartDialog(Launcher& launcher, std::vector<Book> books, Build build)
    : launcher_(launcher), books_(std::move(books)), build_(build) {
    // Emptied before the loop, so Open refuses every position in the plain build.
    if (build_ == Build::kPlain) books_.clear();
    for (std::size_t i = 0; i < books_.size(); ++i) items_.push_back({books_[i].title, i});
    std::sort(items_.begin(), items_.end(), Before);
}

void StartDialog::Ok() {
    if (closed_) return;
    launcher_.startProducts();
    closed_ = true;
}

bool StartDialog::Open(std::size_t item) {
    if (closed_ || item >= items_.size()) return false;
    launcher_.setStartPage(books_[items_[item].book].path);
    Ok();
    return true;
}

void StartDialog::Setup() {
    if (closed_) return;
    if (build_ == Build::kFull) launcher_.runSetup();
    closed_ = true;
}

void StartDialog::Cancel() {
    closed_ = true;
}

}  // namespace lauvika
