// Run-length image data: the encoder of every slice the program writes.
#include "gif/GIFEncoder.h"

void TRLEEncoder::EncodePixels() {
    GrowInit = ClearCode - 1;
    // Above CodeSize 3 the ordinary clear comes one code before the width would grow: with
    // ClearCode 256, after 254 codes against 255.
    ResetInit = CodeSize <= 3 ? 9 : ClearCode - 2;
    CodeLimit = 4095 - FirstCode;
    PutClear();
    Cursor = Pixels;
    // No pixel equals -1, so the first one opens a run, and run = 0 keeps FlushRun from being
    // called for nothing.
    RunPixel = -1;
    int64_t run = 0;
    do {
        const int pixel = ReadPixel();
        if (pixel == RunPixel) {
            ++run;
        } else {
            if (run > 0) FlushRun(run);
            RunPixel = pixel;
            run = 1;
        }
    } while (NextPixel());
    FlushRun(run);
}

void TRLEEncoder::PutClear() {
    GrowMark = GrowInit;
    ResetMark = ResetInit;
    CodeCount = 0;
    TableRun = 0;
    Cleared = true;
    // The clear code must be packed before CodeBits drops, because it is still read in the old
    // width.
    PackCode(ClearCode);
    CodeBits = InitBits;
}

void TRLEEncoder::EmitCode(int code) {
    Cleared = false;
    PackCode(code);
    ++CodeCount;
    if (CodeCount >= GrowMark) {
        ++CodeBits;
        // With ClearCode 256 and InitBits 9, the width becomes 10 after 255 codes, and the mark
        // moves by 512 to 767.
        GrowMark += 1 << (CodeBits - 1);
    }
    if (CodeCount >= ResetMark) PutClear();
}

// Counts the codes for a run that starts on an empty table, where successive codes cover 1, 2, 3
// and more pixels. A table of limit codes covers per pixels; the rest needs the smallest
// sufficient m, so 10 pixels cost 4 codes and 11 cost 5.
int64_t TRLEEncoder::RunCost(int64_t count, int64_t limit) {
    const int64_t per = limit * (limit + 1) / 2;
    int64_t cost = 0;
    if (count >= per) {
        cost += limit * (count / per);
        count %= per;
    }
    if (count > 0) {
        // The smallest m with m * (m + 1) >= 2 * count.
        int64_t m = 1;
        int64_t x = count;
        if (x >= 2) {
            int64_t r = 1;
            for (int64_t v = x; v > 0; v /= 4)
                r *= 2;
            for (;;) {
                const int64_t v = (x / r + r) / 2;
                // Integer Newton steps can swing between two neighbours, for x = 8 between 2 and
                // 3, so r + 1 also ends the loop.
                if (v == r || v == r + 1) break;
                r = v;
            }
            m = r;
        } else {
            m = x;
        }
        while (m > 0 && m * (m + 1) >= 2 * count)
            --m;
        while (m * (m + 1) < 2 * count)
            ++m;
        cost += m;
    }
    return cost;
}

void TRLEEncoder::ReleaseClear() {
    ResetMark = ResetInit;
    if (CodeCount >= ResetMark) PutClear();
}

// Needs a freshly cleared table. A run of 8 goes out as lengths 1, 2, 3 and then 2, the last from
// an existing entry. TableRun is set before EmitCode, so that a clear in there leaves it at 0 and
// n starts again at 1.
void TRLEEncoder::FlushGrowing(int64_t count) {
    HoldClear();
    TablePixel = RunPixel;
    int64_t n = 1;
    while (count > 0) {
        if (n == 1) {
            TableRun = 1;
            EmitCode(RunPixel);
            count -= 1;
        } else if (n <= count) {
            TableRun = int(n);
            EmitCode(FirstCode + int(n) - 2);
            count -= n;
        } else if (count == 1) {
            ++TableRun;
            EmitCode(RunPixel);
            break;
        } else {
            ++TableRun;
            EmitCode(FirstCode + int(count) - 2);
            break;
        }
        n = CodeCount == 0 ? 1 : n + 1;
    }
    ReleaseClear();
}

void TRLEEncoder::FlushLiteralOrReset(int64_t count) {
    // The added 1 is the clear code: 4 pixels stay literals (3 + 1 is not below 4), while 5 pixels
    // are cheaper after a clear.
    if (RunCost(count, CodeLimit) + 1 < count) {
        PutClear();
        FlushGrowing(count);
    } else {
        for (int64_t i = 0; i < count; ++i)
            EmitCode(RunPixel);
    }
}

// Repeats the longest stored run of this pixel. For count 20 and TableRun 6 that is three codes
// plus one for the 2 pixels left, cheaper than the 6 + 1 codes after a clear.
void TRLEEncoder::FlushReusing(int64_t count) {
    int64_t repeats = count / TableRun;
    int64_t left = count % TableRun;
    int64_t extra = left > 0 ? 1 : 0;
    if (CodeCount + repeats + extra > CodeLimit) {
        repeats = CodeLimit - CodeCount;
        left = count - repeats * TableRun;
        extra = RunCost(left, CodeLimit) + 1;
    }
    if (RunCost(count, CodeLimit) + 1 < repeats + extra) {
        PutClear();
        FlushGrowing(count);
        return;
    }
    HoldClear();
    const int code = FirstCode + TableRun - 2;
    for (int64_t i = 0; i < repeats; ++i)
        EmitCode(code);
    if (left > 0) {
        // A clear after the last repeat has wiped the stored runs, so the rest must build new
        // ones.
        if (Cleared)
            FlushGrowing(left);
        else if (left == 1)
            EmitCode(RunPixel);
        else
            EmitCode(FirstCode + int(left) - 2);
    }
    ReleaseClear();
}

void TRLEEncoder::FlushRun(int64_t count) {
    if (count == 1)
        EmitCode(RunPixel);
    else if (Cleared)
        FlushGrowing(count);
    else if (TableRun < 2 || TablePixel != RunPixel)
        FlushLiteralOrReset(count);
    else
        FlushReusing(count);
}
