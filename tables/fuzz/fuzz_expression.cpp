// Index key and FOR expressions come from .CDX tag headers written by any program: the
// parser and the evaluator get whatever bytes a damaged or foreign file holds. Each input
// is compiled against a small table's columns and, when it compiles, evaluated against
// two records (one with empty values).
#include "core/runtime_error.h"
#include "tables/expression.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace dyx;
using namespace dyx::tables;

namespace {

class Record : public ExprContext {
public:
    explicit Record(bool empty) : empty_(empty) {
        fields_ = {
            {"NAME", 'C', 10}, {"AMOUNT", 'N', 12, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1}, {"NOTE", 'M', 10}};
    }
    int fieldIndex(std::string_view name) const override {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].name.size() == name.size() &&
                std::equal(name.begin(), name.end(), fields_[i].name.begin(),
                           [](char a, char b) { return (a & ~0x20) == b; }))
                return static_cast<int>(i);
        return -1;
    }
    const FieldDesc& field(int index) const override { return fields_[static_cast<std::size_t>(index)]; }
    bool isOwnAlias(std::string_view alias) const override { return alias == "T"; }
    Value fieldValue(int index) const override {
        switch (index) {
        case 0:
            return empty_ ? std::string(10, ' ') : std::string("Jo\x86o Cunha");
        case 1:
            return empty_ ? 0.0 : -1234.5;
        case 2:
            return empty_ ? os::Date() : os::Date(2004, 2, 29);
        case 3:
            return !empty_;
        default:
            return std::string(empty_ ? "" : "memo\r\ntext");
        }
    }
    bool deleted() const override { return !empty_; }
    std::uint32_t recNo() const override { return empty_ ? 1 : 4000000000u; }

private:
    bool empty_;
    std::vector<FieldDesc> fields_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const Record full(false), empty(true);
    std::string why;
    const auto expr = Expression::tryCompile(source, full, &why);
    if (!expr)
        return 0;
    expr->type();
    expr->width();
    for (const Record* r : {&full, &empty}) {
        try {
            expr->evaluate(*r);
        } catch (const RuntimeError&) {
        }
    }
    return 0;
}
