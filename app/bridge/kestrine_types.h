#pragma once
// Type maps of the operation table: for each word of the table its C++ parameter type, its native
// form in an export's signature, its encoding, and for results the C++ type and the decoder.
// Used by kestrine.h and kestrine_impl.cpp to produce the methods from kestrine_operations.def.

#include "bridge/core_stream.h"
#include "bridge/core_value.h"
#include "bridge/event_to_ui.h"
#include "bridge/kestrine_op_macros.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <qcoro/qcorotask.h>

// Parameter types.
#define KESTRINE_PTYPE_String const QString&
#define KESTRINE_PTYPE_SessionId const QUuid&
#define KESTRINE_PTYPE_Bool bool
#define KESTRINE_PTYPE_I32 int
#define KESTRINE_PTYPE_U64 quint64
#define KESTRINE_PTYPE_Usize qint64
#define KESTRINE_PTYPE_OptString const std::optional<QString>&
#define KESTRINE_PTYPE_I32List const QList<int>&
#define KESTRINE_PTYPE_Bytes const QByteArray&

// Result types.
#define KESTRINE_RTYPE_String QString
#define KESTRINE_RTYPE_StringList CoreTextList
#define KESTRINE_RTYPE_Bool bool
#define KESTRINE_RTYPE_I32 int
#define KESTRINE_RTYPE_I64 qint64
#define KESTRINE_RTYPE_F64 double
#define KESTRINE_RTYPE_Usize qint64
#define KESTRINE_RTYPE_OptString std::optional<QString>
#define KESTRINE_RTYPE_OptBool std::optional<bool>
#define KESTRINE_RTYPE_OptI32List std::optional<QList<int>>
#define KESTRINE_RTYPE_Unit void
#define KESTRINE_RTYPE_EventToUI EventToUI

// What a method returns, by calling form.
#define KESTRINE_RET_ASYNC(R) QCoro::Task<KESTRINE_RTYPE_##R>
#define KESTRINE_RET_SYNC(R) KESTRINE_RTYPE_##R
#define KESTRINE_RET_STREAM(R) CoreStream<KESTRINE_RTYPE_##R>

// The method's parameter list: ARG(Type, name) becomes a parameter, FIXED(...) nothing.
#define KESTRINE_PARAM_ARG(T, name) , KESTRINE_PTYPE_##T name
#define KESTRINE_PARAM_FIXED(T, name, value)
#define KESTRINE_PARAM(a) KESTRINE_DISPATCH(KESTRINE_PARAM_, a)
#define KESTRINE_PARAMS(...) KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(KESTRINE_PARAM, __VA_ARGS__))
