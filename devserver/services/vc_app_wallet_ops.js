'use strict';
// The wallet of /VcAppApi.asmx: every demo account has purses with balances
// and an operation history; invoices and transfers move money between the
// accounts' purses, vouchers top a purse up once. The wallet of a world is
// seeded when the first wallet operation reaches it.
//
// Money is kept as whole counts (BigInt) of the currency's smallest unit:
// cents for the two-digit currencies, satoshis for bitcoin. An amount from the
// client is read from its decimal text, rounded half up to that unit and must
// lie between one unit and MAX_UNITS; a commission is rounded the same way,
// so a purse holding exactly the amount plus the commission can pay.

const { el, iso, bool, wrap, list, nameValues, wire } = require('./vc_app_xml');
const { ok, notFound, S } = require('./vc_app_chat_ops');
const { fxidOf, findPayee } = require('./vc_app_people_ops');

const BAD_ARGUMENT = 61;
const RECEIVER_NOT_FOUND = 21;
const PURSE_NOT_FOUND = 127;
const NO_SUITABLE_PURSE = 128;
const NOT_ENOUGH_FUNDS = 129;
const INVOICE_NOT_FOUND = 131;
const ALREADY_PROCESSED = 187;
const SAME_PURSE = 195;
const SAME_FXID = 196;
const PAGE = 20;
const DAY = 24 * 60 * 60 * 1000;

const CURRENCY_TEXTS = [
  'Unknown', 'fxe', 'fxz', 'fxr', 'fxc', 'fxd', 'fxx', 'fxg', 'fxu', 'fxy', 'fxb', 'fxv', 'fxk',
  'fxl', 'mdl', 'TRY', 'fxh', 'trs', 'tnd', 'fxp', 'fxf', 'fxt', 'fxs', 'fxm', 'fxq',
];

// ---- money ----

const MAX_MAJOR_UNITS = 10n ** 9n; // the largest amount of one operation, in whole units of the currency
const REAL_PARTS = /^(-?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/;
const MAX_DIGITS = 40; // more digits than any amount in range needs

// The amount of a decimal text in units of 10^-decimals, rounded half up;
// null when it is not a positive amount of at most MAX_MAJOR_UNITS.
function unitsOf(text, decimals) {
  const m = REAL_PARTS.exec(String(text).trim());
  if (!m || m[1] === '-') return null;
  const whole = m[2] || '';
  const fraction = m[3] || '';
  const all = (whole + fraction).replace(/^0+/, '');
  const digits = all.replace(/0+$/, '');
  if (digits === '' || digits.length > MAX_DIGITS) return null;
  // The value is digits x 10^shift units.
  const exponent = Number(m[4] || '0');
  const shift = exponent - fraction.length + decimals + (all.length - digits.length);
  if (digits.length + shift > MAX_DIGITS) return null; // far above the range
  let units;
  if (shift >= 0) {
    units = BigInt(digits) * 10n ** BigInt(shift);
  } else if (digits.length + shift < -1) {
    units = 0n; // below half a unit
  } else {
    const divisor = 10n ** BigInt(-shift);
    const n = BigInt(digits);
    units = n / divisor + (2n * (n % divisor) >= divisor ? 1n : 0n);
  }
  return units >= 1n && units <= MAX_MAJOR_UNITS * 10n ** BigInt(decimals) ? units : null;
}

// Units as the decimal text the replies carry: no trailing zeros, no point for whole amounts.
function unitsText(units, decimals) {
  const sign = units < 0n ? '-' : '';
  const digits = (units < 0n ? -units : units).toString().padStart(decimals + 1, '0');
  const whole = digits.slice(0, digits.length - decimals);
  const fraction = digits.slice(digits.length - decimals).replace(/0+$/, '');
  return sign + whole + (fraction ? `.${fraction}` : '');
}

// A currency's rules from decimal texts: the commission in basis points of
// the amount, rounded half up to the unit and kept between min and max.
function currency(fields) {
  const { decimals } = fields;
  const units = (text) => (text === '0' ? 0n : unitsOf(text, decimals));
  return { ...fields, percent: Number(fields.percent), bps: BigInt(Math.round(Number(fields.percent) * 100)), min: units(fields.min), max: units(fields.max), minSend: units(fields.minSend) };
}

// The currencies the demo wallet knows, with their transfer rules.
const CURRENCIES = [
  currency({ id: 1, type: 'fxe', name: 'Florin Euro', alias: 'EUR', letter: 'E', decimals: 2, percent: '0.5', min: '0.01', max: '50', weight: 1, minSend: '0.1', color: '#2f6fde' }),
  currency({ id: 2, type: 'fxz', name: 'Florin Dollar', alias: 'USD', letter: 'Z', decimals: 2, percent: '0.8', min: '0.01', max: '50', weight: 2, minSend: '0.1', color: '#2e9e5b' }),
  currency({ id: 3, type: 'fxb', name: 'Florin Bitcoin', alias: 'BTC', letter: 'B', decimals: 8, percent: '0', min: '0', max: '0', weight: 3, minSend: '0.0001', color: '#f2a900' }),
];
const currencyOf = (type) => CURRENCIES.find((c) => c.type === type);
const amountIn = (type, text) => unitsOf(text, currencyOf(type).decimals);
const moneyText = (type, units) => unitsText(units, currencyOf(type).decimals);

// Opening balances per account and currency.
const SEED_BALANCES = { alice: { fxe: '1250.5', fxz: '80' }, bob: { fxe: '310', fxb: '0.05' }, carol: { fxe: '42', fxz: '15.25' } };

// Vouchers that TopupPurseViaKestal redeems, each once.
const SEED_VOUCHERS = [
  { number: '4000-0000-0001', code: '7351', amount: '100', currency: 'fxe' },
  { number: '4000-0000-0002', code: '2468', amount: '25', currency: 'fxz' },
];

function walletOf(w) {
  if (w.wallet) return w.wallet;
  const wallet = { nextOperation: 5001, nextInvoice: 701, nextTran: 90001, purses: new Map(), operations: new Map(), invoices: new Map(), vouchers: SEED_VOUCHERS.map((v) => ({ ...v, used: false })) };
  w.wallet = wallet;
  const start = w.tick();
  for (const [userId, balances] of Object.entries(SEED_BALANCES)) {
    const user = w.users.get(userId);
    wallet.operations.set(userId, []);
    wallet.purses.set(
      userId,
      Object.keys(balances).map((type) => ({ currency: type, number: `${currencyOf(type).letter}${user.internalId}0001`, amount: 0n, last: start })),
    );
    for (const [type, amount] of Object.entries(balances)) {
      credit(w, user, purseByCurrency(w, user, type), amountIn(type, amount), 'Opening balance', { refType: 1, unread: false });
    }
  }
  // A history to page through: Alice paid Bob, Carol sent Alice money, Bob asks Alice to pay.
  const [alice, bob, carol] = ['alice', 'bob', 'carol'].map((id) => w.users.get(id));
  transfer(w, alice, purseByCurrency(w, alice, 'fxe'), bob, amountIn('fxe', '20'), 'Concert tickets', 0);
  transfer(w, carol, purseByCurrency(w, carol, 'fxz'), alice, amountIn('fxz', '5'), 'Coffee', 0);
  createInvoice(w, bob, alice, purseByCurrency(w, bob, 'fxe'), amountIn('fxe', '12.5'), 'Pizza on Friday');
  return wallet;
}

const pursesOf = (w, user) => walletOf(w).purses.get(user.id);
const purseByCurrency = (w, user, type) => pursesOf(w, user).find((p) => p.currency === type) || null;
const purseByNumber = (w, user, number) => pursesOf(w, user).find((p) => p.number === number) || null;

function addOperation(w, user, fields) {
  const wallet = walletOf(w);
  const at = w.tick();
  const op = { id: wallet.nextOperation++, commission: 0n, invoiceId: 0, refType: 0, refId: 0, unread: true, created: at, updated: at, ...fields };
  wallet.operations.get(user.id).push(op);
  return op;
}

function credit(w, user, purse, amount, desc, extra = {}) {
  purse.amount += amount;
  purse.last = w.tick();
  return addOperation(w, user, { currency: purse.currency, purseDest: purse.number, amount, desc, direction: 'In', ...extra });
}

function commissionFor(c, amount) {
  if (c.bps === 0n) return 0n;
  const share = (amount * c.bps + 5000n) / 10000n; // half up
  return share < c.min ? c.min : share > c.max ? c.max : share;
}

// Moves amount from purse of `from` to the same currency's purse of `to`;
// the sender pays the commission. Returns the transaction number or a
// result code.
function transfer(w, from, purse, to, amount, desc, invoiceId) {
  const target = purseByCurrency(w, to, purse.currency);
  if (!target) return { code: PURSE_NOT_FOUND };
  const commission = commissionFor(currencyOf(purse.currency), amount);
  if (purse.amount < amount + commission) return { code: NOT_ENOUGH_FUNDS };
  const tran = walletOf(w).nextTran++;
  purse.amount -= amount + commission;
  purse.last = w.tick();
  const common = { currency: purse.currency, purseSrc: purse.number, purseDest: target.number, amount, desc, invoiceId, refType: 2, refId: tran };
  addOperation(w, from, { ...common, fxidDest: fxidOf(to), commission, direction: 'Out', unread: false });
  credit(w, to, target, amount, desc, { ...common, direction: 'In' });
  return { tran };
}

function createInvoice(w, from, to, purse, amount, desc) {
  const wallet = walletOf(w);
  const at = w.tick();
  const invoice = { id: wallet.nextInvoice++, from: from.id, to: to.id, purse: purse.number, currency: purse.currency, amount, desc, status: 'Open', created: at, updated: at, expired: new Date(at.getTime() + 7 * DAY), tran: 0 };
  wallet.invoices.set(invoice.id, invoice);
  return invoice;
}

// ---- reply records ----

const property = (id, name, value) =>
  wrap('Property', el('Id', id) + el('Name', name) + el('Value', value) + el('Visible', 'true') + el('Section', 'false'));

function purseXml(w, user, p) {
  const c = currencyOf(p.currency);
  return wrap(
    'PurseDescExt',
    el('Currency', p.currency) + el('Number', p.number) + el('Amount', moneyText(p.currency, p.amount)) + el('Desc', `${c.name} purse`) +
      el('LastTranDate', iso(p.last)) + nameValues('Meta', [{ name: 'primary', value: p.currency === 'fxe' ? 'true' : 'false' }]) +
      wrap('Properties', property('fxid', 'FXID', fxidOf(user)) + property('number', 'Purse', p.number)) +
      el('LogoIconUrl', `https://static.pelorin.example/currency/${p.currency}.png`) + el('BgColor', c.color) + el('CurrencyName', c.name),
  );
}

const currencyXml = (c) =>
  wrap(
    'CurrencyDesc',
    el('Id', c.id) + el('Type', c.type) + el('Name', c.name) + el('Alias', c.alias) + el('CommissionPercent', c.percent) +
      el('MinCommission', unitsText(c.min, c.decimals)) + el('MaxCommission', unitsText(c.max, c.decimals)) + el('Weight', c.weight) +
      el('MinAmountToSend', unitsText(c.minSend, c.decimals)),
  );

const operationXml = (op) =>
  wrap(
    'OperationDescEx',
    el('Id', op.id) + el('Currency', op.currency) + el('PurseSrc', op.purseSrc) + el('PurseDest', op.purseDest) +
      el('FxidDest', op.fxidDest) + el('Amount', moneyText(op.currency, op.amount)) + el('Commission', moneyText(op.currency, op.commission)) + el('Desc', op.desc) +
      el('Unread', bool(op.unread)) + el('Created', iso(op.created)) + el('Updated', iso(op.updated)) +
      el('InvoiceId', op.invoiceId) + el('RefType', op.refType) + el('RefId', op.refId) +
      el('ProtectionType', 'None') + el('ProtectionState', 'None') + el('ProtectionPeriod', 0) + el('Direction', op.direction),
  );

function invoiceXml(w, viewer, inv) {
  const payee = w.users.get(inv.from);
  return wrap(
    'InvoiceDescEx',
    el('Id', inv.id) + el('Amount', moneyText(inv.currency, inv.amount)) + el('Desc', inv.desc) + el('DestFXID', fxidOf(payee)) + el('StorePurse', inv.purse) +
      el('Created', iso(inv.created)) + el('Updated', iso(inv.updated)) + el('Expired', iso(inv.expired)) + el('Status', inv.status) +
      el('Currency', inv.currency) + el('OrderId', 0) + el('ProtectionPeriod', 0) + el('ProtectionType', 'None') +
      el('FxTranId', inv.tran) + el('Direction', inv.to === viewer.id ? 'In' : 'Out'),
  );
}

// ---- operations ----

const opId = wire.long('id');
const operationsOf = (w, u) => walletOf(w).operations.get(u.id);
const newestFirst = (ops) => [...ops].sort((x, y) => y.id - x.id);
const operationList = (ops) => ok(list('operations', ops, operationXml));

// Open: neither paid nor rejected, and not past its expiry.
const isOpen = (w, inv) => inv.status === 'Open' && w.now() < inv.expired;

// An open invoice addressed to the user.
function openInvoiceTo(w, u, id) {
  const inv = walletOf(w).invoices.get(Number(id));
  return inv && inv.to === u.id && isOpen(w, inv) ? inv : null;
}

// Whether an amount's text is above zero, before its currency is known.
const isPositive = (text) => !text.trim().startsWith('-') && /[1-9]/.test(text.replace(/[eE].*$/, ''));

// The user's purse named by number, or the first purse of the account.
function chosenPurse(w, u, number) {
  return number === undefined ? pursesOf(w, u)[0] : purseByNumber(w, u, number.trim());
}

const operations = {
  GetPursesExt: { params: S(), handle: (a, w, u) => ok(list('purses', pursesOf(w, u), (p) => purseXml(w, u, p))) },
  GetPurseViewUiList: {
    params: S(),
    handle: (a, w, u) =>
      ok(
        list('list', pursesOf(w, u), (p) =>
          wrap('PurseViewUi', el('Currency', p.currency) + nameValues('Meta', [{ name: 'color', value: currencyOf(p.currency).color }, { name: 'order', value: String(currencyOf(p.currency).weight) }])),
        ),
      ),
  },
  GetCurrencyList: { params: S(), handle: () => ok(list('items', CURRENCIES, currencyXml)) },
  // The up to 20 operations right after the given one, newest first.
  GetOperationListAfterId: {
    params: S(opId),
    handle: (a, w, u) => operationList(newestFirst(operationsOf(w, u).filter((op) => op.id > Number(a.id)).sort((x, y) => x.id - y.id).slice(0, PAGE))),
  },
  // The up to 20 operations right before the given one, newest first; an id
  // of 0 or less starts at the newest.
  GetOperationListBeforeId: {
    params: S(opId),
    handle: (a, w, u) => operationList(newestFirst(operationsOf(w, u).filter((op) => Number(a.id) <= 0 || op.id < Number(a.id))).slice(0, PAGE)),
  },
  MarkOperationAsRead: {
    params: S(opId),
    handle(a, w, u) {
      const op = operationsOf(w, u).find((o) => o.id === Number(a.id));
      if (!op) return notFound();
      op.unread = false;
      op.updated = w.tick();
      return ok();
    },
  },
  GetUnpaidInvoiceList: {
    params: S(),
    handle: (a, w, u) =>
      ok(list('invoices', [...walletOf(w).invoices.values()].filter((i) => isOpen(w, i) && (i.to === u.id || i.from === u.id)), (i) => invoiceXml(w, u, i))),
  },
  // A paid invoice is no longer open, so a repeated request cannot pay twice.
  PayInvoice: {
    params: S(opId),
    handle(a, w, u) {
      const inv = openInvoiceTo(w, u, a.id);
      if (!inv) return { result: INVOICE_NOT_FOUND };
      const purse = purseByCurrency(w, u, inv.currency);
      if (!purse) return { result: NO_SUITABLE_PURSE };
      const done = transfer(w, u, purse, w.users.get(inv.from), inv.amount, inv.desc, inv.id);
      if (done.code) return { result: done.code === PURSE_NOT_FOUND ? NO_SUITABLE_PURSE : done.code };
      Object.assign(inv, { status: 'Paid', tran: done.tran, updated: w.tick() });
      return ok(el('tranId', done.tran));
    },
  },
  RejectInvoice: {
    params: S(opId),
    handle(a, w, u) {
      const inv = openInvoiceTo(w, u, a.id);
      if (!inv) return { result: INVOICE_NOT_FOUND };
      Object.assign(inv, { status: 'Rejected', updated: w.tick() });
      return ok();
    },
  },
  SendInvoice: {
    params: S(wire.string('userId'), wire.realText('amount'), wire.string('purseFor', { optional: true }), wire.string('description', { optional: true })),
    handle(a, w, u) {
      if (!isPositive(a.amount)) return { result: BAD_ARGUMENT };
      const payer = findPayee(w, a.userId);
      if (!payer) return { result: RECEIVER_NOT_FOUND };
      if (payer.id === u.id) return { result: SAME_FXID };
      const purse = chosenPurse(w, u, a.purseFor);
      if (!purse) return { result: PURSE_NOT_FOUND };
      const amount = amountIn(purse.currency, a.amount);
      if (amount === null) return { result: BAD_ARGUMENT };
      return ok(el('id', createInvoice(w, u, payer, purse, amount, a.description || null).id));
    },
  },
  SendFunds: {
    params: S(wire.string('userId'), wire.realText('amount'), wire.string('purseFrom', { optional: true }), wire.string('description', { optional: true })),
    handle(a, w, u) {
      const purse = chosenPurse(w, u, a.purseFrom);
      if (!purse) return { result: PURSE_NOT_FOUND };
      const amount = amountIn(purse.currency, a.amount);
      if (amount === null || amount < currencyOf(purse.currency).minSend) return { result: BAD_ARGUMENT };
      const receiver = findPayee(w, a.userId);
      if (!receiver) return { result: RECEIVER_NOT_FOUND };
      if (receiver.id === u.id) return { result: SAME_PURSE };
      const done = transfer(w, u, purse, receiver, amount, a.description || null, 0);
      return done.code ? { result: done.code } : ok();
    },
  },
  TopupPurseViaKestal: {
    params: S(wire.string('kestalNumber'), wire.string('kestalCode')),
    handle(a, w, u) {
      const voucher = walletOf(w).vouchers.find((v) => v.number === a.kestalNumber);
      if (!voucher || voucher.code !== a.kestalCode) return { result: BAD_ARGUMENT };
      if (voucher.used) return { result: ALREADY_PROCESSED };
      const purse = purseByCurrency(w, u, voucher.currency);
      if (!purse) return { result: NO_SUITABLE_PURSE };
      voucher.used = true;
      credit(w, u, purse, amountIn(voucher.currency, voucher.amount), `Voucher ${voucher.number}`, { refType: 3 });
      return ok();
    },
  },
  GetCryptoPurseTopupInfoList: {
    params: S(wire.choice('currency', CURRENCY_TEXTS)),
    handle(a, w, u) {
      const purse = a.currency === 'fxb' ? purseByCurrency(w, u, 'fxb') : null;
      const warning = (name, title, text) => wrap(name, el('Title', title) + el('Text', text) + el('Url', 'https://pelorin.example/help/crypto'));
      const items = purse
        ? [{ address: `bc1qdemo${u.internalId}x7k2`, name: 'Bitcoin network' }]
        : [];
      return ok(
        list('list', items, (i) =>
          wrap(
            'CryptoPurseTopupInfo',
            el('Address', i.address) + el('MinAmount', 0.0001) + el('MaxAmount', 10) +
              warning('Warning', 'Bitcoin only', 'Send only bitcoin to this address.') +
              warning('AddressWarning', 'Check the address', 'Compare the first and last characters.') + el('Name', i.name),
          ),
        ),
      );
    },
  },
};

// The test control "wallet-send": one demo account sends another money as
// SendFunds would, from its purse of the currency, so that a program test
// sees funds arrive while the program runs
// (POST /__control/wallet-send?scope=S with {"from": "bob", "to": "alice",
// "amount": "7.5", "currency": "fxe", "desc": "Taxi"}; currency fxe and an
// empty desc by default). Answers the new operations' ids, or fails with the
// result code.
function attachWalletControls(app, worldOf) {
  app.addControl('wallet-send', (req, url, body) => {
    if (req.method !== 'POST') throw new Error('POST only');
    const w = worldOf(app, url);
    const [from, to] = [body.from, body.to].map((id) => w.users.get(String(id || '')));
    if (!from || !to) throw new Error('no such user');
    if (from === to) throw new Error(`result ${SAME_FXID}`);
    const type = String(body.currency || 'fxe');
    if (!currencyOf(type)) throw new Error('no such currency');
    const amount = amountIn(type, String(body.amount || ''));
    if (amount === null) throw new Error(`result ${BAD_ARGUMENT}`);
    const purse = purseByCurrency(w, from, type);
    if (!purse) throw new Error(`result ${PURSE_NOT_FOUND}`);
    const sent = transfer(w, from, purse, to, amount, String(body.desc || ''), 0);
    if (sent.code) throw new Error(`result ${sent.code}`);
    const last = (user) => walletOf(w).operations.get(user.id).at(-1).id;
    return { tran: sent.tran, fromOperation: last(from), toOperation: last(to) };
  });
}

module.exports = { operations, unitsOf, unitsText, attachWalletControls };
