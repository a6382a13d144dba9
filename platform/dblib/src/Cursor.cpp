// The cursor over a snapshot of its result (see Cursor.h).
#include "Cursor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "DbError.h"
#include "Descriptors.h"
#include "TableNames.h"
#include "Values.h"

namespace dorvane::dblib {

int StoreRow(const PGresult* res, int row, const std::vector<ColumnInfo>& cols, SQLDA* da) {
    if (da == nullptr)
        throw DbError(kErrInvalidSqlda, "No descriptor for the fetched row");
    const int n = std::min({static_cast<int>(da->sqld), static_cast<int>(cols.size()), PQnfields(res),
                            static_cast<int>(std::max<int16_t>(da->sqln, 0))});
    int code = 0;
    for (int i = 0; i < n; ++i) {
        // Only an empty value can be a NULL.
        const int length = PQgetlength(res, row, i);
        const int r = StoreValue(PQgetvalue(res, row, i), static_cast<size_t>(length),
                                 length == 0 && PQgetisnull(res, row, i) != 0,
                                 cols[static_cast<size_t>(i)].kind, da->sqlvar[i]);
        code = std::max(code, r);
    }
    return code;
}

long AffectedRows(const PGresult* res) {
    const char* n = PQcmdTuples(const_cast<PGresult*>(res));
    return n != nullptr && *n != '\0' ? std::atol(n) : 0;
}

Cursor::~Cursor() {
    try {
        Close();
    } catch (...) {
        // The connection is gone; so is the server cursor.
    }
}

void Cursor::SetWriteTable(const WriteTable* table) {
    const std::optional<std::string> text =
        table != nullptr ? AddSelectColumns(stmt_.rewritten.text, IdentitySelectList(*table, stmt_.attnums))
                         : std::nullopt;
    if (!text)
        return;  // no top-level FROM to add the identity to: the cursor only reads
    writeTable_ = table;
    declareText_ = *text;
    stmt_.identityColumns = static_cast<int>(IdentityWidth(*table, stmt_.attnums));
}

void Cursor::Declare() {
    serverName_ = conn_->NextName("c");
    std::vector<Command> cmds;
    std::string select = declareText_.empty() ? stmt_.rewritten.text : declareText_;
    while (!select.empty() &&
           (select.back() == ';' || std::isspace(static_cast<unsigned char>(select.back()))))
        select.pop_back();
    cmds.push_back(
        Command::Query("DECLARE " + serverName_ + " SCROLL CURSOR WITH HOLD FOR " + select, &params_));
    const bool inTx = conn_->ReadNeedsTransaction();
    // Outside a transaction the declare commits on its own, which fixes the
    // snapshot on the server at once; the count follows in the same round
    // trip. No row travels before the first fetch asks for one.
    if (!inTx)
        cmds.push_back(Command::Sync());
    // Every fetch positions the server cursor itself, so it may stay at the
    // end. The few rows of a catalog query come with the open.
    cmds.push_back(Command::Query("MOVE ALL IN " + serverName_));
    if (stmt_.catalogQuery) {
        cmds.push_back(Command::Query("MOVE ABSOLUTE 0 IN " + serverName_));
        cmds.push_back(
            Command::Query("FETCH FORWARD " + std::to_string(conn_->BlockRows()) + " FROM " + serverName_));
    }
    std::vector<PgResult> r = conn_->Run(cmds, inTx ? RunMode::kRead : RunMode::kCursor);
    declaredInTx_ = conn_->InTransaction() ? conn_->TransactionId() : 0;
    open_ = true;
    emptied_ = false;
    changes_.Clear();
    hole_ = false;
    pieceRow_ = 0;
    count_ = AffectedRows(r[1].get());
    window_.reset();
    windowStart_ = 0;
    windowRows_ = 0;
    if (stmt_.catalogQuery) {
        window_ = std::move(r[3]);
        windowStart_ = 1;
        windowRows_ = PQntuples(window_.get());
        ++blockFetches_;
    }
}

long Cursor::Open(const std::vector<std::optional<std::string>>& params, int isolation) {
    params_ = params;
    conn_->SetIsolation(isolation);
    Declare();
    pos_ = 0;
    return count_;
}

void Cursor::RestoreIfLost() {
    // Every transaction before the open one has ended, committed unless it
    // rolled back.
    changes_.Forget([this](uint64_t tx) { return conn_->RolledBack(tx); },
                    conn_->InTransaction() ? conn_->TransactionId() : conn_->TransactionId() + 1);
    if (declaredInTx_ == 0)
        return;
    if (conn_->RolledBack(declaredInTx_)) {
        // The server dropped the cursor with the transaction that declared
        // it; open it again on what is committed, at the same position.
        open_ = false;
        window_.reset();
        windowRows_ = 0;
        conn_->ForgetAhead(serverName_);
        Declare();
        pos_ = std::min(pos_, count_);
        return;
    }
    if (!conn_->InTransaction() || conn_->TransactionId() != declaredInTx_)
        declaredInTx_ = 0;  // committed
}

void Cursor::LoadBlock(long target, bool forward) {
    const long block = conn_->BlockRows();
    const long start = forward ? target : std::max(1L, target - block + 1);
    // Only a scan that goes on from one block to the next fetches ahead: a
    // cursor read for its first rows, or by jumps, asks for nothing more.
    const bool scanning = forward && windowRows_ > 0 && start == windowStart_ + windowRows_;
    PgResult ahead = conn_->TakeAhead(serverName_, start);
    if (ahead) {
        window_ = std::move(ahead);
    } else {
        std::vector<Command> cmds = {
            Command::Query("MOVE ABSOLUTE " + std::to_string(start - 1) + " IN " + serverName_),
            Command::Query("FETCH FORWARD " + std::to_string(block) + " FROM " + serverName_)};
        std::vector<PgResult> r =
            conn_->Run(cmds, conn_->InTransaction() ? RunMode::kRead : RunMode::kCursor);
        window_ = std::move(r[1]);
    }
    windowStart_ = start;
    windowRows_ = PQntuples(window_.get());
    ++blockFetches_;
    if (scanning)
        FetchAhead();
}

void Cursor::FetchAhead() {
    // A scan that moves forward reads the next block next: the server makes
    // it while the caller works through this one (inside a transaction
    // under a savepoint, see Connection::SendAhead). Two blocks ahead keep
    // the server busy while the client takes one in when the server reads a
    // held snapshot; a cursor that streams from the executor makes its rows
    // as it goes and needs four (measured: two left it waiting for its
    // blocks, eight gained nothing).
    const int blocksAhead = conn_->InTransaction() ? 4 : 2;
    if (windowRows_ == 0)
        return;
    long next = std::max(conn_->AheadEnd(serverName_), windowStart_ + windowRows_);
    for (int n = conn_->AheadBlocks(serverName_); n < blocksAhead && next <= count_; ++n) {
        conn_->SendAhead(serverName_, next, conn_->BlockRows());
        next += conn_->BlockRows();
    }
}

long Cursor::CurrentSnapshotRow() {
    if (pos_ < 1 || hole_ || emptied_)
        return 0;
    const long snap = changes_.ToSnapshot(pos_);
    if (changes_.Updated(snap) != nullptr)
        return snap;
    if (!window_ || snap < windowStart_ || snap >= windowStart_ + windowRows_)
        LoadBlock(snap, true);
    if (snap < windowStart_ || snap >= windowStart_ + windowRows_)
        return 0;
    return snap;
}

RowTexts Cursor::CurrentRow() {
    const long snap = CurrentSnapshotRow();
    if (snap == 0)
        throw DbError(kErrNoCurrentRow, "No current row of cursor");
    if (const OwnChanges::Row* row = changes_.Updated(snap))
        return *row;
    const int r = static_cast<int>(snap - windowStart_);
    RowTexts row(static_cast<size_t>(PQnfields(window_.get())));
    for (int i = 0; i < PQnfields(window_.get()); ++i)
        if (PQgetisnull(window_.get(), r, i) == 0)
            row[static_cast<size_t>(i)] = std::string(PQgetvalue(window_.get(), r, i),
                                                      static_cast<size_t>(PQgetlength(window_.get(), r, i)));
    return row;
}

int Cursor::StoreCurrent(SQLDA* da) {
    const long snap = CurrentSnapshotRow();
    if (snap == 0)
        return kNotFound;
    const OwnChanges::Row* row = changes_.Updated(snap);
    if (row == nullptr)
        return StoreRow(window_.get(), static_cast<int>(snap - windowStart_), stmt_.columns, da);
    const size_t n = std::min({static_cast<size_t>(std::max<int16_t>(da->sqld, 0)), stmt_.columns.size(),
                               row->size(), static_cast<size_t>(std::max<int16_t>(da->sqln, 0))});
    int code = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::optional<std::string>& v = (*row)[i];
        code = std::max(code, StoreValue(v ? v->data() : "", v ? v->size() : 0, !v, stmt_.columns[i].kind,
                                         da->sqlvar[i]));
    }
    return code;
}

template <class Write>
auto Cursor::Writing(Write&& write) {
    try {
        return write(Writer());
    } catch (const DbError& e) {
        if (e.SqlState() != sqlstate::kUndefinedColumn)
            throw;
        // The failed write undid only itself; the old description stays
        // alive for the cursors that still hold it.
        const WriteTable& described = *writeTable_;
        conn_->ForgetTable(described.oid);
        const WriteTable& now = conn_->WriteTableOf(described.oid);
        if (now.keyAttnums != described.keyAttnums || now.severalRelations != described.severalRelations)
            throw;
        writeTable_ = &now;
    }
    return write(Writer());
}

int Cursor::Fetch(unsigned type, int32_t offset, SQLDA* da, bool forUpdate) {
    if (!open_)
        throw DbError(kErrCursorNotOpen, "Cursor not open");
    RestoreIfLost();
    const long count = emptied_ ? 0 : changes_.Count(count_);
    long target = 0;
    if (type == CUR_ABSOLUTE) {
        target = offset > 0 ? offset : offset < 0 ? count + 1 + offset : 0;
    } else if (type == CUR_RELATIVE) {
        if (offset == 0 && (pos_ == 0 || hole_))
            throw DbError(kErrNoCurrentRow, "No current row of cursor");
        // From the hole of a deleted row, the next row is the one that moved
        // into its position.
        target = hole_ && offset > 0 ? pos_ + offset - 1 : pos_ + offset;
    } else {
        throw DbError(kErrRuntime, "Fetch type " + std::to_string(type) + " is not supported");
    }
    if (da == nullptr)
        throw DbError(kErrInvalidSqlda, "No descriptor for the fetched row");
    if (target < 1 || target > count)
        return kNotFound;
    const long snap = changes_.ToSnapshot(target);
    if (changes_.Updated(snap) == nullptr &&
        (!window_ || snap < windowStart_ || snap >= windowStart_ + windowRows_))
        LoadBlock(snap, target >= pos_);
    if (changes_.Updated(snap) == nullptr && (snap < windowStart_ || snap >= windowStart_ + windowRows_))
        return kNotFound;
    if (forUpdate && writeTable_ != nullptr)
        return FetchForEdit(target, snap, da);
    pos_ = target;
    hole_ = false;
    return StoreCurrent(da);
}

int Cursor::FetchForEdit(long target, long snap, SQLDA* da) {
    // An edit starts here: the committed row, read again by identity and
    // locked, becomes the cursor's copy; a row that went is not found, and
    // the position stays where it was.
    struct Restore {
        long& pos;
        bool& hole;
        const long before;
        const bool wasHole;
        bool keep = false;
        ~Restore() {
            if (!keep)
                pos = before, hole = wasHole;
        }
    } restore{pos_, hole_, pos_, hole_};
    pos_ = target;
    hole_ = false;
    std::optional<RowTexts> locked = Writing([&](const WriteContext& w) { return LockRow(w, CurrentRow()); });
    if (!locked)
        return kNotFound;
    restore.keep = true;
    changes_.Update(snap, std::move(*locked), conn_->TransactionId());
    pieceRow_ = 0;
    return StoreCurrent(da);
}

WriteContext Cursor::Writer() const {
    return WriteContext{conn_, writeTable_, &stmt_.columns, &stmt_.attnums, &conn_->Variables()};
}

void Cursor::CheckWritable() const {
    if (!open_)
        throw DbError(kErrCursorNotOpen, "Cursor not open");
    if (writeTable_ == nullptr)
        throw DbError(kErrReadOnlyCursor,
                      "Update operation attempted on a read-only cursor (a join, view, aggregate, DISTINCT, "
                      "GROUP BY or UNION gives no row to write)");
}

void Cursor::Update(const SQLDA& da) {
    CheckWritable();
    RestoreIfLost();
    const RowTexts current = CurrentRow();
    const long snap = changes_.ToSnapshot(pos_);
    std::optional<RowTexts> now = Writing([&](const WriteContext& w) { return UpdateRow(w, current, da); });
    if (now) {
        changes_.Update(snap, std::move(*now), conn_->TransactionId());
        pieceRow_ = 0;
    }
}

int Cursor::Delete() {
    CheckWritable();
    RestoreIfLost();
    const RowTexts current = CurrentRow();
    const long snap = changes_.ToSnapshot(pos_);
    const int code = Writing([&](const WriteContext& w) { return DeleteRow(w, current); });
    if (code == 0) {
        changes_.Delete(snap, conn_->TransactionId());
        hole_ = true;
        pieceRow_ = 0;
    }
    return code;
}

void Cursor::Put(const SQLDA& da) {
    CheckWritable();
    Writing([&](const WriteContext& w) { PutRow(w, da); });
}

void Cursor::Empty() {
    conn_->ForgetAhead(serverName_);
    emptied_ = true;
    pos_ = 0;
    hole_ = false;
    pieceRow_ = 0;
}

long Cursor::GetData(unsigned column, uint32_t offset, SQLVAR& var) {
    if (!open_)
        throw DbError(kErrCursorNotOpen, "Cursor not open");
    RestoreIfLost();
    const long snap = CurrentSnapshotRow();
    if (snap == 0)
        throw DbError(kErrNoCurrentRow, "No current row of cursor");
    if (column < 1 || column > stmt_.columns.size())
        throw DbError(kErrRuntime, "Column " + std::to_string(column) + " does not exist");
    const int col = static_cast<int>(column - 1);
    const OwnChanges::Row* own = changes_.Updated(snap);
    const int row = static_cast<int>(snap - windowStart_);
    const bool isNull =
        own != nullptr ? !(*own)[static_cast<size_t>(col)] : PQgetisnull(window_.get(), row, col) != 0;
    if (isNull) {
        if (var.sqlind != nullptr)
            *var.sqlind = -1;
        return -1;
    }
    if (pieceRow_ != snap || pieceColumn_ != column) {
        const std::string* ownText = own != nullptr ? &*(*own)[static_cast<size_t>(col)] : nullptr;
        const char* text = ownText != nullptr ? ownText->data() : PQgetvalue(window_.get(), row, col);
        const size_t len =
            ownText != nullptr ? ownText->size() : static_cast<size_t>(PQgetlength(window_.get(), row, col));
        if (stmt_.columns[static_cast<size_t>(col)].kind == ValueKind::kBytea) {
            // Both texts end in a terminator, as unescaping needs.
            size_t n = 0;
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
            if (bytes == nullptr)
                throw DbError(kErrNoMemory, "Not enough memory");
            pieceValue_.assign(reinterpret_cast<char*>(bytes), n);
            PQfreemem(bytes);
        } else {
            pieceValue_.assign(text, len);
        }
        pieceRow_ = snap;
        pieceColumn_ = column;
    }
    if (var.sqlind != nullptr)
        *var.sqlind = 0;
    const size_t from = std::min<size_t>(offset, pieceValue_.size());
    const size_t left = pieceValue_.size() - from;
    const size_t cap = var.sqllen > 0 ? static_cast<size_t>(var.sqllen) : 0;
    char* dst = static_cast<char*>(var.sqldata);
    if (dst != nullptr) {
        switch (var.sqltype & DT_TYPES) {
            case DT_STRING: {
                const size_t k = cap > 0 ? std::min(left, cap - 1) : 0;
                std::memcpy(dst, pieceValue_.data() + from, k);
                if (cap > 0)
                    dst[k] = '\0';
                break;
            }
            case DT_VARCHAR:
            case DT_BINARY: {
                const uint16_t k =
                    static_cast<uint16_t>(std::min<size_t>(left, std::min<size_t>(cap, 65535)));
                std::memcpy(dst, &k, sizeof k);
                std::memcpy(dst + sizeof k, pieceValue_.data() + from, k);
                break;
            }
            default:  // the bytes as they are, no terminator
                std::memcpy(dst, pieceValue_.data() + from, std::min(left, cap));
                break;
        }
    }
    return static_cast<long>(pieceValue_.size());
}

void Cursor::Close() {
    if (!open_)
        return;
    open_ = false;
    window_.reset();
    conn_->ForgetAhead(serverName_);
    if (declaredInTx_ != 0 && conn_->RolledBack(declaredInTx_))
        return;  // gone with its transaction
    conn_->Cleanup("CLOSE " + serverName_);
}

}  // namespace dorvane::dblib
