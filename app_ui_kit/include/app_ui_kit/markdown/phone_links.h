#pragma once
// Phone numbers in message text: "+7 (900) 000-00-00", "8 900 000 00 00".

#include <QString>
#include <iterator>

namespace kit {

struct PhoneLinkMatch {
  qsizetype start = 0;
  qsizetype end = 0;
  QString target;  // "tel:" form
};

class PhoneLinks {
 public:
  // The phone numbers of a text, left to right, found as the range is walked.
  class Matches {
   public:
    class iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = PhoneLinkMatch;
      using difference_type = std::ptrdiff_t;
      using pointer = const PhoneLinkMatch*;
      using reference = const PhoneLinkMatch&;

      iterator() = default;
      reference operator*() const { return _current; }
      pointer operator->() const { return &_current; }
      iterator& operator++() {
        advance();
        return *this;
      }
      bool operator==(const iterator& other) const { return _done == other._done && (_done || _current.start == other._current.start); }
      bool operator!=(const iterator& other) const { return !(*this == other); }

     private:
      friend class Matches;
      explicit iterator(const QString* text) : _text(text), _done(false) { advance(); }
      void advance();
      const QString* _text = nullptr;
      qsizetype _from = 0;
      bool _done = true;
      PhoneLinkMatch _current;
    };

    explicit Matches(QString text) : _text(std::move(text)) {}
    iterator begin() const { return iterator(&_text); }
    iterator end() const { return iterator(); }

   private:
    QString _text;
  };

  static Matches allMatches(const QString& text) { return Matches(text); }
};

}  // namespace kit
