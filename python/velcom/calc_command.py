"""What `velmora calc` runs: connects to a LibreOffice started with
--accept, opens the document there unless it is open already, fills a sheet
through velcom.calc, stores the document when asked, and leaves LibreOffice
running. `--install-macro` puts the fill macro into a LibreOffice profile.

The host checks the command line first and passes the dates as automation
date numbers and the query options as numbers:

    python3 -m velcom.calc_command --connect C --document P [--sheet S] --from N --to N
                                   [--basis N --subset N --detail N] [--save]
    python3 -m velcom.calc_command --install-macro [--profile DIR]

Exit status: 0 the call returned, 3 it returned after a message box, 4 it or
the office failed (the document left as it was), 2 bad usage.
"""

import importlib.machinery
import os
import sys
import threading

OK, USAGE, MESSAGE_BOX, FAILED = 0, 2, 3, 4
MACRO_FILE = "velmora.py"  # the module the macros are listed under in Tools > Macros
HIDDEN_ENV = "VELMORA_CALC_HIDDEN"  # documents opened hidden (a LibreOffice without a display)


def fail(message, status=FAILED):
    print(f"velmora: {message}", file=sys.stderr)
    return status


def connect(connect_string):
    """The component context of the LibreOffice that accepts at
    `connect_string` ("pipe,name=velmora;urp;" or "socket,host=...,port=...")."""
    import uno
    from com.sun.star.connection import NoConnectException

    text = connect_string.strip()
    if not text.endswith(";"):
        text += ";"
    if ";urp" not in text:
        text += "urp;"
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    try:
        return resolver.resolve(f"uno:{text}StarOffice.ComponentContext")
    except NoConnectException as error:
        raise LookupError(f"no LibreOffice accepts connections at {connect_string} "
                          f"(start one with soffice --accept=\"{text}\"): {error.Message}") from None
    except Exception as error:  # a malformed connection string, a refused bridge
        raise LookupError(f"could not connect to LibreOffice at {connect_string}: "
                          f"{getattr(error, 'Message', error)}") from None


def open_document(context, path):
    """The spreadsheet at `path` in that LibreOffice: the open one, else
    loaded there. Raises LookupError when it cannot be had."""
    import uno
    from com.sun.star.beans import PropertyValue

    from pathlib import Path

    file = Path(path).resolve()
    url = uno.systemPathToFileUrl(str(file))
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    components = desktop.getComponents().createEnumeration()
    while components.hasMoreElements():
        component = components.nextElement()
        if hasattr(component, "getURL") and component.getURL() == url:
            if not component.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
                raise LookupError(f"{path} is open in LibreOffice, but not as a spreadsheet")
            return component
    if not file.is_file():
        raise LookupError(f"the document {path} cannot be opened: there is no such file")
    hidden = PropertyValue()
    hidden.Name, hidden.Value = "Hidden", os.environ.get(HIDDEN_ENV, "") not in ("", "0")
    try:
        document = desktop.loadComponentFromURL(url, "_default", 0, (hidden,))
    except Exception as error:
        raise LookupError(f"the document {path} cannot be opened: {getattr(error, 'Message', error)}") from None
    if document is None:
        raise LookupError(f"the document {path} cannot be opened by LibreOffice")
    if not document.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
        document.close(True)
        raise LookupError(f"the document {path} is no spreadsheet")
    return document


def default_sheet(document):
    """Data, else the first sheet."""
    sheets = document.Sheets
    return "Data" if sheets.hasByName("Data") else sheets.getByIndex(0).getName()


def terminal_progress(text):
    if text is False or text is None:
        sys.stderr.write("\r\033[K")
    else:
        sys.stderr.write(f"\r\033[K{text}")
    sys.stderr.flush()


def reach_document(args, workbook):
    """Connects, has the document and its sheet, and hands them to the
    workbook; runs beside the component's start. What fails is kept as the
    message and exit status the fill ends with."""
    failure = None
    try:
        import uno  # noqa: F401 (LibreOffice's Python bridge)
    except ImportError:
        failure = ("LibreOffice's Python bridge is missing (install python3-uno)", FAILED)
    if failure is None:
        try:
            context = connect(args.connect)
            document = open_document(context, args.document)
            name = args.sheet or default_sheet(document)
            if document.Sheets.hasByName(name):
                workbook.reach(document, context, name)
            else:
                failure = (f"the document has no worksheet \"{name}\"", USAGE)
        except LookupError as error:
            failure = (str(error), FAILED)
        except Exception as error:
            failure = (f"the connection to LibreOffice failed: {getattr(error, 'Message', error)}", FAILED)
    if failure is not None:
        # What the component says of a sheet it never had is beside the
        # point: its boxes go unseen, answered as nobody answers them.
        from velcom import _velcom, calc

        _velcom._set_message_box_handler(lambda *box: None)
        workbook.not_reached(calc.NotReached(*failure))


def run_fill(args):
    if importlib.machinery.PathFinder.find_spec("uno") is None:
        return fail("LibreOffice's Python bridge is missing (install python3-uno)")
    import velcom
    from velcom import calc

    # Out of the office's process, LibreOffice takes a block while the
    # component puts the next. The component starts at once: its bridge
    # runs while the office is reached, and what needs the office waits.
    workbook = calc.CalcWorkbook(background_writes=True,
                                 on_status_bar=terminal_progress if sys.stderr.isatty() else None)
    sheet = workbook.worksheet_to_come()
    threading.Thread(target=reach_document, args=(args, workbook), name="velmora calc: the document",
                     daemon=True).start()

    query = (args.basis, args.subset, args.detail) if args.basis is not None else None
    member = "GetKVData" if query else "GetPayrollData"
    try:
        calc.fill(sheet, args.low, args.high, query)
    except calc.NotReached as error:
        message, status = error.args
        return fail(message, status)
    except velcom.Error as error:
        return fail(f"{member} failed: 0x{error.hresult:08X} {error.description}")
    except calc.ConnectionBroken as error:
        return fail(f"the connection to LibreOffice broke during {member}; the document is as it was: {error}")
    except Exception as error:
        return fail(f"{member} failed in LibreOffice; the document is as it was: {getattr(error, 'Message', error)}")
    returned = MESSAGE_BOX if velcom._velcom._message_box_count() > 0 else OK
    writer = workbook.writer
    if writer.refused:
        print(f"velmora: {writer.refused} {'cell' if writer.refused == 1 else 'cells'} refused, "
              f"the first at {writer.first_refused}", file=sys.stderr)

    if args.save:
        try:
            workbook.document.store()
        except Exception as error:
            return fail(f"the document could not be stored: {getattr(error, 'Message', error)}")
        print(f"velmora: saved {args.document}", file=sys.stderr)
    return returned


def default_profile():
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(config, "libreoffice", "4")


def install_macro(profile):
    """Copies the macro into PROFILE/user/Scripts/python/velmora.py (PROFILE a
    LibreOffice user installation, ~/.config/libreoffice/4 by default), with
    the directory velcom is imported from written into it."""
    from pathlib import Path

    package = Path(__file__).resolve().parent
    source = (package / "calc_macro.py").read_text()
    marker = "VELCOM_PATH = None"
    if marker not in source:
        return fail(f"{package / 'calc_macro.py'} is not the macro this velcom ships")
    source = source.replace(marker, f"VELCOM_PATH = {str(package.parent)!r}", 1)
    target_dir = Path(profile or default_profile()) / "user" / "Scripts" / "python"
    target = target_dir / MACRO_FILE
    try:
        target_dir.mkdir(parents=True, exist_ok=True)
        partial = target.with_name(f".{MACRO_FILE}.{os.getpid()}")
        partial.write_text(source)
        partial.replace(target)
    except OSError as error:
        return fail(f"the macro could not be installed into {target_dir}: {error.strerror}")
    print(f"velmora: installed the macro {target} (Tools > Macros > Run Macro: My Macros > velmora > FillActiveSheet)")
    return OK


# Each option's value type, None for a flag. The host has checked the command
# line; argparse (some 8 ms to import, before the component can start) would
# only check it again.
OPTIONS = {"--connect": str, "--document": str, "--sheet": str, "--from": float, "--to": float, "--basis": int,
           "--subset": int, "--detail": int, "--save": None, "--install-macro": None, "--profile": str}


class Arguments:
    def __init__(self, values):
        self.connect, self.document, self.sheet = values["--connect"], values["--document"], values["--sheet"] or ""
        self.low, self.high = values["--from"], values["--to"]
        self.basis, self.subset, self.detail = values["--basis"], values["--subset"], values["--detail"]
        self.save, self.install_macro = bool(values["--save"]), bool(values["--install-macro"])
        self.profile = values["--profile"]


def parse_arguments(argv):
    """Arguments of `argv` ("--name value", "--name=value" or "--flag");
    raises ValueError for anything else."""
    values = dict.fromkeys(OPTIONS)
    rest = iter(argv)
    for word in rest:
        name, given = word.split("=", 1) if word.startswith("--") and "=" in word else (word, None)
        if name not in OPTIONS:
            raise ValueError(f"unrecognized argument {word}")
        kind = OPTIONS[name]
        if kind is None:
            if given is not None:
                raise ValueError(f"{name} takes no value")
            values[name] = True
            continue
        if given is None:
            given = next(rest, None)
            if given is None:
                raise ValueError(f"{name} needs a value")
        try:
            values[name] = kind(given)
        except ValueError:
            raise ValueError(f"{name} takes a{'n' if kind is int else ''} {kind.__name__}, not {given!r}") from None
    return Arguments(values)


def main(argv=None):
    try:
        args = parse_arguments(sys.argv[1:] if argv is None else argv)
    except ValueError as error:
        return fail(str(error), USAGE)
    if args.install_macro:
        return install_macro(args.profile)
    if not args.connect or not args.document or args.low is None or args.high is None:
        return fail("--connect, --document, --from and --to are required", USAGE)
    if len({args.basis is None, args.subset is None, args.detail is None}) != 1:
        return fail("--basis, --subset and --detail go together or not at all", USAGE)
    return run_fill(args)


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    sys.stderr.flush()
    # Every call to LibreOffice has returned by now, and it drops what a
    # closed connection held: the interpreter's and the bridge's teardown
    # (20 to 50 ms) would only keep the caller waiting.
    os._exit(status)
