#!/usr/bin/python3
"""GnuCash books written by GnuCash's own engine, and the figures it computes.

    gnucash_book.py make --kind xml|sqlite --out BOOK [--bulk N]
    gnucash_book.py make --kind postgres --out postgres://USER:PASS@HOST:PORT/DB [--bulk N]
    gnucash_book.py figures BOOK|URI --high YYYY-MM-DD     (JSON on stdout)

`make` writes a small business book (accounts of every kind, two currencies,
a stock and a fund, customers, vendors and employees with addresses, posted
and paid invoices, bills and an expense voucher, a voided transaction, a
scheduled transaction's template and the company options); --bulk adds N
simple transactions for the speed measurement. `figures` opens a copy of a
book and prints, per account full name, GnuCash's line count, sum of split
values and balance up to the high date.

Runs with Debian's /usr/bin/python3 and python3-gnucash. What the bindings do
not wrap (book options, scheduled transactions) is reached through the
engine's C functions with ctypes, so the engine still writes every object.
"""
import argparse
import ctypes
import datetime
import json
import os
import shutil
import sys
import tempfile

import gnucash
from gnucash import (Account, GncNumeric, Session, SessionOpenMode, Split, Transaction)
from gnucash.gnucash_business import (Address, BillTerm, Customer, Employee, Entry, Invoice, Vendor)

ENGINE = ctypes.CDLL("/usr/lib/x86_64-linux-gnu/gnucash/libgnc-engine.so")
for name, restype, argtypes in [
    ("qof_book_set_string_option", None, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]),
    ("gnc_book_get_template_root", ctypes.c_void_p, [ctypes.c_void_p]),
    ("xaccSchedXactionMalloc", ctypes.c_void_p, [ctypes.c_void_p]),
    ("xaccSchedXactionSetName", None, [ctypes.c_void_p, ctypes.c_char_p]),
    ("gnc_book_get_schedxactions", ctypes.c_void_p, [ctypes.c_void_p]),
    ("gnc_sxes_add_sx", None, [ctypes.c_void_p, ctypes.c_void_p]),
    ("gnc_account_nth_child", ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_int]),
    ("gnc_account_n_children", ctypes.c_int, [ctypes.c_void_p]),
    ("xaccSplitSetAccount", None, [ctypes.c_void_p, ctypes.c_void_p]),
    ("xaccAccountBeginEdit", None, [ctypes.c_void_p]),
    ("xaccAccountCommitEdit", None, [ctypes.c_void_p]),
    ("xaccLogDisable", None, []),
    ("qof_event_suspend", None, []),
    ("qof_event_resume", None, []),
]:
    function = getattr(ENGINE, name)
    function.restype, function.argtypes = restype, argtypes


def ptr(obj):
    return int(obj.instance)


def money(cents):
    return GncNumeric(cents, 100)


def when(y, m, d):
    return datetime.datetime(y, m, d, 10, 59, 0)


class Builder:
    def __init__(self, book):
        self.book = book
        self.table = book.get_table()
        self.usd = self.table.lookup("CURRENCY", "USD")
        self.eur = self.table.lookup("CURRENCY", "EUR")
        self.root = book.get_root_account()
        self.accounts = {}

    def account(self, full_name, kind, commodity=None, code="", description="", placeholder=False, hidden=False):
        parent_name, _, name = full_name.rpartition(":")
        parent = self.accounts[parent_name] if parent_name else self.root
        a = Account(self.book)
        a.BeginEdit()
        a.SetName(name)
        a.SetType(kind)
        a.SetCommodity(commodity or self.usd)
        a.SetCode(code)
        a.SetDescription(description)
        a.SetPlaceholder(placeholder)
        a.SetHidden(hidden)
        parent.append_child(a)
        a.CommitEdit()
        self.accounts[full_name] = a
        return a

    def transaction(self, date, description, splits, currency=None, num="", reconcile=None):
        """splits: (account name, value cents, amount as GncNumeric or None, memo)."""
        tx = Transaction(self.book)
        tx.BeginEdit()
        tx.SetCurrency(currency or self.usd)
        tx.SetDate(date.day, date.month, date.year)
        tx.SetNum(num)
        tx.SetDescription(description)
        for i, (account, value, amount, memo) in enumerate(splits):
            s = Split(self.book)
            s.SetParent(tx)
            s.SetAccount(self.accounts[account])
            s.SetValue(money(value))
            s.SetAmount(amount if amount is not None else money(value))
            s.SetMemo(memo)
            if reconcile and i < len(reconcile):
                s.SetReconcile(reconcile[i])
        tx.CommitEdit()
        return tx


def address(owner_address, lines, phone, fax, email, name=None):
    a = owner_address
    a.BeginEdit()
    if name:
        a.SetName(name)
    for setter, line in zip((a.SetAddr1, a.SetAddr2, a.SetAddr3, a.SetAddr4), lines):
        setter(line)
    a.SetPhone(phone)
    a.SetFax(fax)
    a.SetEmail(email)
    a.CommitEdit()


def build_small_book(book):
    b = Builder(book)
    T = gnucash
    acme = gnucash.GncCommodity(book, "Acme Rocket Works", "NASDAQ", "ACME", "", 10000)
    b.table.insert(acme)
    fund = gnucash.GncCommodity(book, "Harbour Index Fund", "FUND", "HIXF", "", 10000)
    b.table.insert(fund)

    b.account("Assets", T.ACCT_TYPE_ASSET, placeholder=True)
    b.account("Assets:Checking", T.ACCT_TYPE_BANK, code="1010", description="Main checking account")
    b.account("Assets:Petty Cash", T.ACCT_TYPE_CASH, code="1020")
    b.account("Assets:Euro Account", T.ACCT_TYPE_BANK, b.eur, code="1030", description="Account in Berlin")
    b.account("Assets:Brokerage", T.ACCT_TYPE_ASSET, placeholder=True)
    b.account("Assets:Brokerage:ACME", T.ACCT_TYPE_STOCK, acme)
    b.account("Assets:Brokerage:Index Fund", T.ACCT_TYPE_MUTUAL, fund)
    b.account("Accounts Receivable", T.ACCT_TYPE_RECEIVABLE, code="1200")
    b.account("Accounts Payable", T.ACCT_TYPE_PAYABLE, code="2000")
    b.account("Liabilities", T.ACCT_TYPE_LIABILITY, placeholder=True)
    b.account("Liabilities:Visa", T.ACCT_TYPE_CREDIT, code="2100")
    b.account("Liabilities:Old Loan", T.ACCT_TYPE_LIABILITY, hidden=True, description="Paid off")
    b.account("Equity", T.ACCT_TYPE_EQUITY, placeholder=True)
    b.account("Equity:Opening Balances", T.ACCT_TYPE_EQUITY, code="3000")
    b.account("Income", T.ACCT_TYPE_INCOME, placeholder=True)
    b.account("Income:Consulting", T.ACCT_TYPE_INCOME, code="4000", description="Fees: \"billable\" & <other>")
    b.account("Expenses", T.ACCT_TYPE_EXPENSE, placeholder=True)
    b.account("Expenses:Office", T.ACCT_TYPE_EXPENSE, code="6100")
    b.account("Expenses:Travel", T.ACCT_TYPE_EXPENSE, code="6200")
    b.account("Expenses:Bank Fees", T.ACCT_TYPE_EXPENSE, code="6300")

    b.transaction(when(2024, 1, 2), "Opening balance", [
        ("Assets:Checking", 2500000, None, ""), ("Equity:Opening Balances", -2500000, None, "opening")],
        num="OB-1", reconcile="yn")
    # 1,000 EUR bought for 1,085.50 USD: the transaction is in USD, the euro
    # account's quantity in EUR.
    b.transaction(when(2024, 1, 15), "Transfer to Berlin", [
        ("Assets:Euro Account", 108550, money(100000), "EUR 1000"), ("Assets:Checking", -108550, None, "")])
    # A transaction in EUR: its values in EUR, the checking account's quantity in USD.
    b.transaction(when(2024, 2, 3), "Hotel in Munich", [
        ("Expenses:Travel", 24000, money(26160), "2 nights"), ("Assets:Euro Account", -24000, None, "")],
        currency=b.eur, num="H-77")
    b.transaction(when(2024, 2, 10), "Buy ACME", [
        ("Assets:Brokerage:ACME", 512500, GncNumeric(250000, 10000), "25 shares"),
        ("Assets:Checking", -512500, None, "")], num="1001")
    b.transaction(when(2024, 2, 12), "Buy index fund", [
        ("Assets:Brokerage:Index Fund", 100000, GncNumeric(123456, 10000), "12.3456 units"),
        ("Assets:Checking", -100000, None, "")], num="1002")
    b.transaction(when(2024, 3, 1), "Printer paper", [
        ("Expenses:Office", 4599, None, "A4, 5 reams"), ("Liabilities:Visa", -4599, None, "")], reconcile="nc")
    b.transaction(when(2024, 3, 31), "Monthly fee", [
        ("Expenses:Bank Fees", 1200, None, ""), ("Assets:Checking", -1200, None, "")], reconcile="ny")
    voided = b.transaction(when(2024, 3, 20), "Duplicate office order", [
        ("Expenses:Office", 9900, None, "twice"), ("Liabilities:Visa", -9900, None, "")], num="V-1")
    voided.Void("Entered twice")
    b.transaction(when(2024, 12, 30), "Late office chair", [
        ("Expenses:Office", 31000, None, ""), ("Liabilities:Visa", -31000, None, "")])

    terms = BillTerm(book)
    terms.BeginEdit()
    terms.SetName("Net 30")
    terms.SetDescription("Due in 30 days")
    terms.SetDueDays(30)
    terms.CommitEdit()

    customer = Customer(book, "C-001", b.usd, "Harbour Lights Ltd")
    address(customer.GetAddr(), ["Billing Dept", "12 Quay Street", "Portsmouth PO1 3AB", "United Kingdom"],
            "+44 23 9200 0000", "+44 23 9200 0001", "accounts@harbour.example", name="Harbour Lights Ltd")
    address(customer.GetShipAddr(), ["Goods In", "Dock 4", "Southampton", ""], "+44 23 8000 0000", "", "",
            name="Harbour Lights Warehouse")
    customer.SetTerms(terms)
    vendor = Vendor(book, "V-001", b.usd, "Paper & Ink Co")
    address(vendor.GetAddr(), ["7 Mill Lane", "Leeds", "", ""], "+44 113 000 0000", "", "sales@paper.example")
    employee = Employee(book, "E-001", b.usd, "Ada Quill")
    address(employee.GetAddr(), ["3 Rose Court", "York", "", ""], "+44 1904 000000", "", "ada@example.org",
            name="Ada Quill")

    invoice = Invoice(book, "INV-0001", b.usd, customer, when(2024, 4, 1))
    entry = Entry(book, invoice, when(2024, 4, 1))
    entry.SetDescription("Consulting, April")
    entry.SetQuantity(GncNumeric(10))
    entry.SetInvPrice(money(15000))
    entry.SetInvAccount(b.accounts["Income:Consulting"])
    invoice.PostToAccount(b.accounts["Accounts Receivable"], when(2024, 4, 2), when(2024, 5, 2), "Posted invoice",
                          True, False)
    customer.ApplyPayment(None, None, b.accounts["Accounts Receivable"], b.accounts["Assets:Checking"],
                          money(150000), GncNumeric(1), when(2024, 4, 20), "Thank you", "PAY-1", True)

    bill = Invoice(book, "BILL-0001", b.usd, vendor, when(2024, 5, 3))
    entry = Entry(book, bill, when(2024, 5, 3))
    entry.SetDescription("Toner")
    entry.SetQuantity(GncNumeric(2))
    entry.SetBillPrice(money(4250))
    entry.SetBillAccount(b.accounts["Expenses:Office"])
    bill.PostToAccount(b.accounts["Accounts Payable"], when(2024, 5, 4), when(2024, 6, 3), "Posted bill", True, False)
    vendor.ApplyPaymentSecs(None, None, b.accounts["Accounts Payable"], b.accounts["Assets:Checking"], money(-8500),
                        GncNumeric(1), when(2024, 5, 30), "Bill paid", "CHK-2001", True)

    voucher = Invoice(book, "EXP-0001", b.usd, employee, when(2024, 6, 5))
    entry = Entry(book, voucher, when(2024, 6, 5))
    entry.SetDescription("Train to London")
    entry.SetQuantity(GncNumeric(1))
    entry.SetBillPrice(money(8920))
    entry.SetBillAccount(b.accounts["Expenses:Travel"])
    voucher.PostToAccount(b.accounts["Accounts Payable"], when(2024, 6, 6), when(2024, 6, 6), "Expense voucher",
                          True, False)
    employee.ApplyPaymentSecs(None, None, b.accounts["Accounts Payable"], b.accounts["Assets:Petty Cash"], money(-8920),
                              GncNumeric(1), when(2024, 6, 12), "Expenses refunded", "EXP-PAY-1", True)

    # A scheduled transaction: its template splits go to an account under
    # the template root and are no transaction of the book.
    sx = ENGINE.xaccSchedXactionMalloc(ptr(book))
    ENGINE.xaccSchedXactionSetName(sx, b"Monthly rent")
    ENGINE.gnc_sxes_add_sx(ENGINE.gnc_book_get_schedxactions(ptr(book)), sx)
    template_root = ENGINE.gnc_book_get_template_root(ptr(book))
    template_account = ENGINE.gnc_account_nth_child(template_root, ENGINE.gnc_account_n_children(template_root) - 1)
    tx = Transaction(book)
    tx.BeginEdit()
    tx.SetCurrency(b.usd)
    tx.SetDate(1, 7, 2024)
    tx.SetDescription("Rent (template)")
    for value in (70000, -70000):
        s = Split(book)
        s.SetParent(tx)
        ENGINE.xaccSplitSetAccount(ptr(s), template_account)
        s.SetValue(money(value))
        s.SetAmount(money(value))
    tx.CommitEdit()

    for option, value in [("Company Name", "Quill & Harbour Consulting"),
                          ("Company Address", "1 Chapel Row\nBath BA1 1AA\nUnited Kingdom"),
                          ("Company ID", "GB 123 4567 89"), ("Company Phone Number", "+44 1225 000000"),
                          ("Company Email Address", "office@quill.example")]:
        ENGINE.qof_book_set_string_option(ptr(book), ("options/Business/" + option).encode(), value.encode())


def build_bulk(book, count):
    # No transaction log and no events while the bulk is entered; the
    # accounts are held open so that each commit does not re-sort them. The
    # engine looks a split up in its account's list before adding it, so
    # the lines are spread over many accounts, as in a real book.
    ENGINE.xaccLogDisable()
    ENGINE.qof_event_suspend()
    b = Builder(book)
    b.account("Bank", gnucash.ACCT_TYPE_ASSET, placeholder=True)
    b.account("Income", gnucash.ACCT_TYPE_INCOME, placeholder=True)
    b.account("Expenses", gnucash.ACCT_TYPE_EXPENSE, placeholder=True)
    banks = [b.account(f"Bank:Account {n:02}", gnucash.ACCT_TYPE_BANK, code=f"10{n:02}") for n in range(60)]
    sales = [b.account(f"Income:Sales {n:02}", gnucash.ACCT_TYPE_INCOME, code=f"40{n:02}") for n in range(60)]
    supplies = [b.account(f"Expenses:Supplies {n:02}", gnucash.ACCT_TYPE_EXPENSE, code=f"61{n:02}")
                for n in range(60)]
    for a in b.accounts.values():
        a.BeginEdit()
    start = datetime.date(2024, 1, 1)
    for i in range(count):
        date = start + datetime.timedelta(days=i % 366)
        income = i % 3 != 0
        other = (sales if income else supplies)[(i // 3) % 60]
        bank = banks[i % 60]
        cents = 1000 + (i * 7919) % 90000
        sign = -1 if income else 1
        b.transaction(datetime.datetime(date.year, date.month, date.day, 10, 59), f"Entry {i}", [
            (full_name(other), sign * cents, None, f"memo {i}"), (full_name(bank), -sign * cents, None, "")],
            num=str(i))
    for a in b.accounts.values():
        a.CommitEdit()
    ENGINE.qof_event_resume()


def make(kind, out, bulk):
    if kind == "postgres":
        uri = out
    else:
        if os.path.exists(out):
            os.remove(out)
        uri = ("xml://" if kind == "xml" else "sqlite3://") + os.path.abspath(out)
    if kind in ("sqlite", "postgres"):
        # A new SQL store is made by one session and filled by the next:
        # this engine's save of a new SQL store fails, while an opened store
        # takes every commit as it comes. A database on a server is emptied
        # and given GnuCash's schema.
        s = Session(uri, SessionOpenMode.SESSION_NEW_OVERWRITE if kind == "postgres" else
                    SessionOpenMode.SESSION_NEW_STORE)
        s.end()
        s.destroy()
        s = Session(uri, SessionOpenMode.SESSION_NORMAL_OPEN)
    else:
        s = Session(uri, SessionOpenMode.SESSION_NEW_STORE)
    try:
        if bulk:
            build_bulk(s.book, bulk)
        else:
            build_small_book(s.book)
        if kind == "xml":
            s.save()
    finally:
        s.end()
        s.destroy()
    if kind == "postgres":
        return
    # The engine's logs beside the book are not the book.
    for name in os.listdir(os.path.dirname(os.path.abspath(out))):
        if name.startswith(os.path.basename(out) + ".") and name.endswith(".log"):
            os.remove(os.path.join(os.path.dirname(os.path.abspath(out)), name))


def full_name(account):
    """Its levels below the root joined with ":" (GnuCash's own separator is a preference)."""
    names = []
    while account is not None and account.GetType() != gnucash.ACCT_TYPE_ROOT:
        names.insert(0, account.GetName())
        account = account.get_parent()
    return ":".join(names)


def figures(path, high):
    high_time = int(datetime.datetime.strptime(high + " 23:59:59", "%Y-%m-%d %H:%M:%S").timestamp())
    with tempfile.TemporaryDirectory() as tmp:
        if "://" in path:
            uri = path  # a book on a server, opened read-only
        else:
            copy = os.path.join(tmp, "copy" + (os.path.splitext(path)[1] or ".gnucash"))
            shutil.copyfile(path, copy)
            with open(path, "rb") as f:
                kind = "sqlite3" if f.read(16).startswith(b"SQLite format 3") else "xml"
            uri = kind + "://" + copy
        s = Session(uri, SessionOpenMode.SESSION_READ_ONLY)
        try:
            out = {}
            for a in s.book.get_root_account().get_descendants():
                splits = a.GetSplitList()
                total = sum((sp.GetValue().to_double() for sp in splits), 0.0)
                out[full_name(a)] = {
                    "lines": len(splits),
                    "amount": round(total, 2),
                    "balance": round(a.GetBalanceAsOfDate(high_time).to_double(), 4),
                    "commodity": a.GetCommodity().get_mnemonic(),
                }
            return out
        finally:
            s.end()
            s.destroy()


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("--kind", choices=["xml", "sqlite", "postgres"], required=True)
    m.add_argument("--out", required=True)
    m.add_argument("--bulk", type=int, default=0)
    f = sub.add_parser("figures")
    f.add_argument("book")
    f.add_argument("--high", required=True)
    args = parser.parse_args()
    if args.command == "make":
        make(args.kind, args.out, args.bulk)
    else:
        json.dump(figures(args.book, args.high), sys.stdout, indent=1, sort_keys=True)
        print()


if __name__ == "__main__":
    main()
