// The start dialog as a model: its caption, its list of e-books sorted by
// title and its commands. An interface (terminal.h) shows it
// and turns what the person does into the commands.
//
// Commands:
//   Ok          Enter: start the product with the configured start page.
//   Open(item)  a double click on a list item: that item's book becomes the
//               start page, then as Ok. Each item keeps the index of its
//               book, so equal titles open their own books.
//   Setup       the Setup button: open the Setup document (the plain build
//               only closes).
//   Cancel      Escape or closing the window: close without any action.
// Each command closes the dialog; a closed dialog takes no more commands.
#pragma once

#include <string>
#include <vector>

#include "actions.h"
#include "books.h"
#include "settings.h"

namespace lauvika {

inline constexpr const char* kCaption = "Nedrix StartUp";

class StartDialog {
  public:
    struct Item {
        std::string title;
        std::size_t book;  // index into the scanned books
    };

    StartDialog(Launcher& launcher, std::vector<Book> books, Build build);

    Build build() const { return build_; }
    // The list as the sorted list box shows it.
    const std::vector<Item>& items() const { return items_; }
    const std::vector<Book>& books() const { return books_; }
    bool closed() const { return closed_; }

    void Ok();
    // false (nothing done) for an item that is not in the list.
    bool Open(std::size_t item);
    void Setup();
    void Cancel();

  private:
    Launcher& launcher_;
    std::vector<Book> books_;
    std::vector<Item> items_;
    Build build_;
    bool closed_ = false;
};

}  // namespace lauvika
