#pragma once
// The form field values of one page: one list of name=value lines per form,
// in form order. The document fills and reads it; the history keeps it.
#include <QStringList>
#include <vector>

class TFormData : public std::vector<QStringList>
{
public:
    using std::vector<QStringList>::vector;
};
