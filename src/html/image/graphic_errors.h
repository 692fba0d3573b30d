#pragma once
// The graphic exceptions the image decoders raise: a picture that cannot be
// decoded or an operation that does not fit the bitmap.

#include "platform/vesk_error.h"

class EInvalidGraphic : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class EInvalidGraphicOperation : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class EOutOfMemory : public EVeskError
{
public:
    using EVeskError::EVeskError;
};
