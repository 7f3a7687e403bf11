"""Scripting the component runtime from Python.

    import velcom
    payroll = velcom.Dispatch("Corvelle.PayrollData")
    payroll.GetKVData(worksheet, date(2024, 1, 1), date(2024, 12, 31), "optAccrual", "allAccounting", "allDetails")

Members are called by name in any letter case. A member with a result returns
it; one without returns a tuple of every argument's value after the call.
Any Python object passed where an object is wanted reaches the component as
an IDispatch over it. A failing call raises velcom.Error.
"""

from velcom._velcom import Dispatch, type_text

__all__ = ["Dispatch", "Error", "type_text"]


class Error(Exception):
    """A failing call: the HRESULT (unsigned), its description and source,
    and for a run-time error (0x800A0000 + number) the error's number."""

    def __init__(self, hresult, description="", source="", number=None):
        super().__init__(f"0x{hresult:08X} {description}".rstrip())
        self.hresult = hresult
        self.description = description
        self.source = source
        self.number = number
