#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>

namespace dyx::os {

/// A calendar date, kept as a day number so that differences are plain subtraction.
/// A default-constructed Date is the empty date of the tables (shown as blanks).
class Date {
public:
    Date() = default;
    Date(int year, int month, int day);
    static Date fromDays(std::int64_t days) { return Date(days); }

    bool empty() const { return !valid_; }
    std::int64_t days() const { return days_; } ///< days since 1970-01-01
    int year() const;
    int month() const;
    int day() const;

    /// "dd/mm/yyyy", the process's date format; blanks for the empty date.
    std::string toDisplay() const;
    /// "yyyymmdd" as the tables store it; eight blanks for the empty date.
    std::string toDtos() const;
    /// "yyyy-mm-dd", as records and messages for people write it; "" for the empty date.
    std::string toIso() const;
    /// Reads "yyyymmdd"; anything else gives the empty date.
    static Date fromDtos(const std::string& text);

    friend bool operator==(const Date& a, const Date& b) {
        return a.valid_ == b.valid_ && (!a.valid_ || a.days_ == b.days_);
    }
    /// The empty date comes before every date, as the tables' indexes order blanks.
    friend std::strong_ordering operator<=>(const Date& a, const Date& b) {
        if (a.valid_ != b.valid_)
            return a.valid_ ? std::strong_ordering::greater : std::strong_ordering::less;
        return a.valid_ ? a.days_ <=> b.days_ : std::strong_ordering::equal;
    }

private:
    explicit Date(std::int64_t days) : days_(days), valid_(true) {}
    std::chrono::year_month_day ymd() const;

    std::int64_t days_ = 0;
    bool valid_ = false;
};

/// A day, month, hour, minute or second in two digits, "07"; a number of more digits as
/// it is.
std::string twoDigits(int n);

} // namespace dyx::os
