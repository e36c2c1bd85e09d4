#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

// The page-navigation row under the customer and product lists: "previous", "Página n de m",
// "next". It holds no state of its own: the list keeps the page, shows the row again when the page
// changes (setPage, or a new row), and is asked for the page next to the one shown. With one page
// (or none) the row is empty and takes no space.
class Paginator : public QWidget {
    Q_OBJECT

  public:
    // `page` from 0 and `totalPages` as PagedResult gives them; with `morePages` the list has more
    // than totalPages - 1 pages ("Página 1 de más de 1000").
    Paginator(int64_t page, int64_t totalPages, std::function<void(int64_t)> onPageChanged,
              QWidget* parent = nullptr, bool morePages = false);

    // Shows another page in the same row: its buttons and text take the new states, and are made
    // only the first time the list has more than one page.
    void setPage(int64_t page, int64_t totalPages, bool morePages = false);

    int64_t page() const { return _page; }
    int64_t totalPages() const { return _totalPages; }
    bool morePages() const { return _morePages; }
    // None when the row is empty.
    QPushButton* previousButton() const { return empty() ? nullptr : _previous; }
    QPushButton* nextButton() const { return empty() ? nullptr : _next; }
    QLabel* label() const { return empty() ? nullptr : _label; }

  private:
    bool empty() const { return _totalPages <= 1; }
    void build();
    bool isPage(int64_t index) const;
    void ask(int64_t index);

    int64_t _page = 0;
    int64_t _totalPages = 0;
    bool _morePages = false;
    std::function<void(int64_t)> _onPageChanged;
    QPushButton* _previous = nullptr;
    QPushButton* _next = nullptr;
    QLabel* _label = nullptr;
};
