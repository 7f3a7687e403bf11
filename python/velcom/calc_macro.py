# Velmora's fill for LibreOffice Calc, run from inside LibreOffice:
# Tools > Macros > Run Macro... > My Macros > velmora > FillActiveSheet.
# `velmora calc --install-macro` copies this file into the user's profile
# (Scripts/python/velmora.py) with the directory velcom is imported from.
#
# It fills the active sheet of the current document, the way `velmora calc`
# does. The dates come from the document's named cells VelmoraFrom and
# VelmoraTo (dates, or texts YYYY-MM-DD), or else from a small dialog; the
# named cells VelmoraBasis, VelmoraSubset and VelmoraDetail, when all three
# hold something (optCash, allAccounting, allDetails, or numbers), make it
# GetKVData, else GetPayrollData with the query settings as they are.
import sys
from datetime import date, datetime, timedelta

VELCOM_PATH = None
if VELCOM_PATH and VELCOM_PATH not in sys.path:
    sys.path.insert(0, VELCOM_PATH)

TITLE = "Velmora"
OPTION_NAMES = ("VelmoraBasis", "VelmoraSubset", "VelmoraDetail")
BUTTONS = {"OK": 1, "OKCancel": 2, "YesNo": 3, "YesNoCancel": 4, "RetryCancel": 5, "AbortRetryIgnore": 6}
BOX_TYPES = {"critical": "ERRORBOX", "question": "QUERYBOX", "exclamation": "WARNINGBOX",
             "information": "INFOBOX", "none": "MESSAGEBOX"}
# A box's answer (the office's MessageBoxResults) as the component's (1 OK ... 7 No).
ANSWERS = {1: 1, 0: 2, 2: 6, 3: 7, 4: 4, 5: 5}


def _named_cell(document, name):
    """What the named cell holds: a number, a text, or None (no such name, empty)."""
    names = document.NamedRanges
    if not names.hasByName(name):
        return None
    cells = names.getByName(name).getReferredCells()
    if cells is None:
        return None
    cell = cells.getCellByPosition(0, 0)
    kind = cell.getType().value
    if kind == "EMPTY":
        return None
    if kind == "VALUE" or (kind == "FORMULA" and cell.getString() == str(cell.getValue())):
        return cell.getValue()
    return cell.getString().strip() or None


def _as_date(value, document):
    """A named cell's date: a serial of the document, or a text YYYY-MM-DD."""
    if value is None:
        return None
    if isinstance(value, float):
        null = document.NullDate
        return datetime(null.Year, null.Month, null.Day) + timedelta(days=value)
    return datetime.fromisoformat(value)


def _option(value):
    if isinstance(value, float):
        return int(value)
    return int(value) if value.lstrip("-").isdigit() else value


class _Window:
    """Boxes and the dialog over the document's window; none when the
    window is hidden (a LibreOffice without a display)."""

    def __init__(self, document, context):
        self.context = context
        self.peer = None
        window = document.getCurrentController().getFrame().getContainerWindow()
        if window is not None and window.isVisible():
            self.peer = window

    def _toolkit(self):
        return self.context.ServiceManager.createInstanceWithContext("com.sun.star.awt.Toolkit", self.context)

    def message_box(self, title, text, buttons="OK", icon="none"):
        import uno
        if self.peer is None:
            print(f"{title}: {text}", file=sys.stderr)
            return 1
        box_type = uno.Enum("com.sun.star.awt.MessageBoxType", BOX_TYPES.get(icon, "MESSAGEBOX"))
        box = self._toolkit().createMessageBox(self.peer, box_type, BUTTONS.get(buttons, 1), title,
                                               text.replace("\r\n", "\n"))
        return ANSWERS.get(box.execute(), 1)

    def ask_dates(self):
        """(from, to) from a dialog with two fields, or None when cancelled."""
        if self.peer is None:
            raise ValueError("the document names no cells VelmoraFrom and VelmoraTo, and no dialog can be shown")
        smgr = self.context.ServiceManager
        model = smgr.createInstanceWithContext("com.sun.star.awt.UnoControlDialogModel", self.context)
        model.Title, model.Width, model.Height = "Velmora: fill the active sheet", 170, 70
        year = date.today().year
        controls = [
            ("FixedText", "FromLabel", 6, 8, 60, {"Label": "From (YYYY-MM-DD)"}),
            ("Edit", "From", 70, 6, 90, {"Text": f"{year}-01-01"}),
            ("FixedText", "ToLabel", 6, 26, 60, {"Label": "To (YYYY-MM-DD)"}),
            ("Edit", "To", 70, 24, 90, {"Text": f"{year}-12-31"}),
            ("Button", "OK", 60, 48, 48, {"Label": "Fill", "PushButtonType": 1, "DefaultButton": True}),
            ("Button", "Cancel", 112, 48, 48, {"Label": "Cancel", "PushButtonType": 2}),
        ]
        for kind, name, x, y, width, properties in controls:
            control = model.createInstance(f"com.sun.star.awt.UnoControl{kind}Model")
            control.PositionX, control.PositionY, control.Width, control.Height = x, y, width, 14
            for key, value in properties.items():
                setattr(control, key, value)
            model.insertByName(name, control)
        dialog = smgr.createInstanceWithContext("com.sun.star.awt.UnoControlDialog", self.context)
        dialog.setModel(model)
        dialog.createPeer(self._toolkit(), self.peer)
        try:
            if dialog.execute() != 1:
                return None
            return (datetime.fromisoformat(dialog.getControl("From").getText().strip()),
                    datetime.fromisoformat(dialog.getControl("To").getText().strip()))
        finally:
            dialog.dispose()


def fill_document(document, context):
    """Fills the document's active sheet; returns what it did as a line of text."""
    import velcom
    from velcom import calc

    window = _Window(document, context)
    try:
        low = _as_date(_named_cell(document, "VelmoraFrom"), document)
        high = _as_date(_named_cell(document, "VelmoraTo"), document)
        if low is None or high is None:
            dates = window.ask_dates()
            if dates is None:
                return "cancelled"
            low, high = dates
        options = [_named_cell(document, name) for name in OPTION_NAMES]
        query = tuple(_option(value) for value in options) if None not in options else None
    except ValueError as error:
        window.message_box(TITLE, f"The fill cannot start: {error}", icon="critical")
        return f"failed: {error}"

    workbook = calc.CalcWorkbook(document, context)
    sheet = workbook.active_sheet()
    velcom._velcom._set_message_box_handler(window.message_box)
    try:
        calc.fill(sheet, low, high, query)
    except velcom.Error as error:
        text = f"failed: 0x{error.hresult:08X} {error.description}"
        window.message_box(TITLE, f"The sheet {sheet.Name} was not filled (it is as it was):\n{error.description}",
                           icon="critical")
        return text
    finally:
        velcom._velcom._set_message_box_handler(None)
    refused = workbook.writer.refused
    return f"filled {sheet.Name}" + (f", {refused} cells refused from {workbook.writer.first_refused}" if refused else "")


def FillActiveSheet(*_args):
    """Tools > Macros: fills the active sheet of this document."""
    document = XSCRIPTCONTEXT.getDocument()  # noqa: F821
    if document is None or not document.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
        return "failed: the macro fills the active sheet of a spreadsheet, and none is active"
    return fill_document(document, XSCRIPTCONTEXT.getComponentContext())  # noqa: F821


g_exportedScripts = (FillActiveSheet,)
