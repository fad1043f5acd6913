#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace dyx {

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
    /// Reads "yyyymmdd"; anything else gives the empty date.
    static Date fromDtos(const std::string& text);

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date& a, const Date& b) = default;

private:
    explicit Date(std::int64_t days) : days_(days), valid_(true) {}
    std::chrono::year_month_day ymd() const;

    std::int64_t days_ = 0;
    bool valid_ = false;
};

} // namespace dyx
