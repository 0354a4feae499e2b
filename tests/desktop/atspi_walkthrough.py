#!/usr/bin/python3
"""Uses the real program through the accessibility bus only, as a screen
reader or a test robot would: accepts the agreement, adds a subscription,
reads its row and the data file, and starts and stops a countdown."""
import json
import os
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from atspi_support import application, check, failures, find, find_all, press, seconds_counted, text_of, wait_for
except ImportError:
    print("SKIP: python3-pyatspi is not installed")
    sys.exit(77)

PROGRAM = sys.argv[1]


def message_box(app, title):
    """The modal box titled `title`: its message, after which it is closed."""
    box = wait_for(lambda: find(app, "alert", title) or find(app, "dialog", title))
    if not check(box is not None, "message box '%s' is shown" % title):
        return None
    labels = [l.name for l in find_all(box, "label") if l.name]
    ok = find(box, "push button")
    press(ok)
    wait_for(lambda: not (find(app, "alert", title) or find(app, "dialog", title)))
    return " ".join(labels)


def main():
    scratch = tempfile.mkdtemp()
    data_file = os.path.join(scratch, "oskavin_client_data.json")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen([PROGRAM], cwd=scratch, env=env)
    try:
        app = wait_for(application, 20)
        if not check(app is not None, "the program is on the accessibility bus"):
            return
        check(find(app, "frame", "OSKAVIN Digital Subscription Manager v1.0.0") is not None,
              "the main window is a frame named by its title")

        # The agreement screen: without the tick, a warning and no file.
        accept = wait_for(lambda: find(app, "push button", "Đồng ý và mở phần mềm"))
        check(accept is not None, "the agreement screen shows its button")
        agreement = find(app, "text")
        check(agreement is not None and "ĐIỀU 8." in text_of(agreement), "the agreement text can be read")
        check(agreement is not None and not agreement.getState().contains(pyatspi.STATE_EDITABLE),
              "the agreement text is read-only")
        press(accept)
        message = message_box(app, "Chưa xác nhận")
        check(message is not None and "Bạn cần tích chọn đồng ý trước khi sử dụng phần mềm." in message,
              "the warning says the box must be ticked")
        check(not os.path.exists(data_file), "nothing is written without the tick")

        box = find(app, "check box")
        check(box is not None and box.name.startswith("Tôi đã đọc, hiểu và đồng ý"), "the check box is named by its text")
        press(box)
        check(wait_for(lambda: box.getState().contains(pyatspi.STATE_CHECKED)) is not None, "the check box is ticked")
        press(accept)

        # The main screen: add a subscription through its named fields.
        tabs = wait_for(lambda: find(app, "page tab list"))
        check(tabs is not None and [t.name for t in tabs if t.getRoleName() == "page tab"]
              == ["Quản lý gói số", "Nhắc nghỉ", "Nhật ký"], "the main screen has its three tabs")
        fields = {name: find(app, "text", name) for name in
                  ("Tên gói/nền tảng:", "Ngày hết hạn (YYYY-MM-DD):", "Ghi chú:")}
        check(all(fields.values()), "the form's fields are named by their labels")
        fields["Tên gói/nền tảng:"].queryEditableText().setTextContents("Netflix Gia đình")
        fields["Ngày hết hạn (YYYY-MM-DD):"].queryEditableText().setTextContents("2099-1-5")
        fields["Ghi chú:"].queryEditableText().setTextContents("Chia sẻ 4 người")
        press(find(app, "push button", "Thêm gói"))
        table = find(app, "table")
        rows = wait_for(lambda: table.queryTable().nRows == 1 and table.queryTable())
        check(rows is not None, "the table has the new row")
        if rows:
            headers = [rows.getColumnHeader(c).name for c in range(rows.nColumns)]
            check(headers == ["Gói/Nền tảng", "Ngày hết hạn", "Còn lại", "Ghi chú", "Giá", "Chu kỳ"], "the table's headings: %s" % headers)
            cells = [rows.getAccessibleAt(0, c).name for c in range(rows.nColumns)]
            check(cells[:2] == ["Netflix Gia đình", "2099-1-5"] and cells[2].endswith(" ngày") and cells[3] == "Chia sẻ 4 người",
                  "the row's cells: %s" % cells)
        check(wait_for(lambda: text_of(fields["Tên gói/nền tảng:"]) == "") is not None, "the fields are emptied")
        with open(data_file, encoding="utf-8") as f:
            doc = json.load(f)
        check(doc["eula_accepted"] is True and doc["subscriptions"] ==
              [{"service": "Netflix Gia đình", "expiry": "2099-1-5", "note": "Chia sẻ 4 người"}],
              "the data file holds the acceptance and the subscription")

        press(find(app, "push button", "Thêm gói"))
        message = message_box(app, "Thiếu thông tin")
        check(message is not None and "Vui lòng nhập tên gói và ngày hết hạn." in message, "an empty form is refused")

        # A package past its date: the line above the table tells of it.
        fields["Tên gói/nền tảng:"].queryEditableText().setTextContents("Gói cũ")
        fields["Ngày hết hạn (YYYY-MM-DD):"].queryEditableText().setTextContents("2000-01-01")
        press(find(app, "push button", "Thêm gói"))
        line = wait_for(lambda: find(app, "label", "Lưu ý: 1 gói đã quá hạn."))
        check(line is not None and line.description != "", "the warning line is read, with its description")

        # The break reminder: start, watch the clock, stop.
        press(find(tabs, "page tab", "Nhắc nghỉ"))
        minutes = find(app, "text", "Nhắc sau mỗi:")
        check(wait_for(lambda: minutes.getState().contains(pyatspi.STATE_SHOWING)) is not None,
              "the reminder tab can be chosen")
        check(minutes is not None and text_of(minutes) == "45", "the minutes field is named and holds 45")
        repeat = find(app, "check box", "Lặp lại")
        check(repeat is not None and not repeat.getState().contains(pyatspi.STATE_CHECKED),
              "the repeat box is named and unticked")
        clock = find(app, "label", "00:00:00")
        check(clock is not None, "the clock reads 00:00:00")
        pressed_at = time.monotonic()
        press(find(app, "push button", "Bắt đầu"))
        check(wait_for(lambda: find(app, "push button", "Dừng")) is not None, "the button becomes Dừng")
        shown = wait_for(lambda: (seconds_counted(clock.name) or 0) > 0 and clock.name)
        counted = seconds_counted(shown)
        check(counted is not None and counted <= time.monotonic() - pressed_at + 1,
              "the clock counts down from 45 minutes: %s" % shown)
        check(not minutes.getState().contains(pyatspi.STATE_ENABLED), "the minutes field is disabled while counting")
        press(find(app, "push button", "Dừng"))
        check(wait_for(lambda: clock.name == "00:00:00" and find(app, "push button", "Bắt đầu")) is not None,
              "stopping resets the clock and the button")

        log_tab = find(tabs, "page tab", "Nhật ký")
        press(log_tab)
        log_text = wait_for(lambda: next((t for t in find_all(app, "text") if "Người dùng đã chấp nhận EULA" in text_of(t)), None))
        check(log_text is not None, "the log tab shows the acceptance")

        with open(data_file, encoding="utf-8") as f:
            actions = [entry["action"] for entry in json.load(f)["logs"]]
        check(actions == ["Người dùng đã chấp nhận EULA",
                          "Thêm gói số: Netflix Gia đình - hết hạn 2099-1-5",
                          "Thêm gói số: Gói cũ - hết hạn 2000-01-01",
                          "Bắt đầu bộ đếm nghỉ giải lao: 45 phút",
                          "Dừng bộ đếm nghỉ giải lao"], "the log, in order: %s" % actions)
    finally:
        program.terminate()
        program.wait(10)


main()
print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
